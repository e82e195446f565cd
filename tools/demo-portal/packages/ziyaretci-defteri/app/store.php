<?php
// Settings from the deployment folder's .env and a guestbook kept in one JSON file beside the app.
function guestbook_env(): array
{
    static $values = null;
    if ($values !== null) {
        return $values;
    }
    $values = [];
    $path = dirname(__DIR__) . '/.env';
    if (is_readable($path)) {
        foreach (file($path, FILE_IGNORE_NEW_LINES) as $line) {
            $line = trim($line);
            if ($line === '' || $line[0] === '#' || strpos($line, '=') === false) {
                continue;
            }
            [$key, $value] = explode('=', $line, 2);
            $values[trim($key)] = trim(trim($value), "\"'");
        }
    }
    return $values;
}

function guestbook_file(): string
{
    $name = guestbook_env()['GUESTBOOK_FILE'] ?? '';
    $name = basename($name !== '' ? $name : 'guestbook.json');
    return dirname(__DIR__) . '/data/' . $name;
}

function guestbook_entries(): array
{
    $path = guestbook_file();
    if (!is_readable($path)) {
        return [];
    }
    $entries = json_decode((string) file_get_contents($path), true);
    return is_array($entries) ? $entries : [];
}

function guestbook_add(string $name, string $message): void
{
    $path = guestbook_file();
    if (!is_dir(dirname($path))) {
        mkdir(dirname($path), 0775, true);
    }
    $handle = fopen($path, 'c+');
    flock($handle, LOCK_EX);
    $entries = json_decode((string) stream_get_contents($handle), true) ?: [];
    $entries[] = ['name' => $name, 'message' => $message, 'time' => date(DATE_ATOM)];
    ftruncate($handle, 0);
    rewind($handle);
    fwrite($handle, json_encode($entries, JSON_PRETTY_PRINT | JSON_UNESCAPED_UNICODE));
    flock($handle, LOCK_UN);
    fclose($handle);
}

// At most $max characters of UTF-8 text; text that is not valid UTF-8 gives an empty text.
function guestbook_cut(string $text, int $max): string
{
    return preg_match('/^.{0,' . $max . '}/us', $text, $match) === 1 ? $match[0] : '';
}

function guestbook_log(int $status): void
{
    $out = fopen('php://stdout', 'w');
    if ($out) {
        fwrite($out, sprintf("[guestbook] %s %s %d\n", $_SERVER['REQUEST_METHOD'] ?? 'GET',
            parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH), $status));
        fclose($out);
    }
}
