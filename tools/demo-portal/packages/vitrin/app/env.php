<?php
// Reads KEY=VALUE lines from the .env file of the deployment folder (one level above public/).
function vitrin_env(): array
{
    static $values = null;
    if ($values !== null) {
        return $values;
    }
    $values = [];
    $path = dirname(__DIR__) . '/.env';
    if (!is_readable($path)) {
        return $values;
    }
    foreach (file($path, FILE_IGNORE_NEW_LINES) as $line) {
        $line = trim($line);
        if ($line === '' || $line[0] === '#' || strpos($line, '=') === false) {
            continue;
        }
        [$key, $value] = explode('=', $line, 2);
        $value = trim($value);
        if (strlen($value) >= 2 && ($value[0] === '"' || $value[0] === "'") && substr($value, -1) === $value[0]) {
            $value = substr($value, 1, -1);
        }
        $values[trim($key)] = $value;
    }
    return $values;
}

function vitrin_env_value(string $key, string $default = ''): string
{
    $values = vitrin_env();
    return array_key_exists($key, $values) && $values[$key] !== '' ? $values[$key] : $default;
}

// One line per request on the server's standard output.
function vitrin_log_request(int $status): void
{
    $out = fopen('php://stdout', 'w');
    if ($out) {
        fwrite($out, sprintf("[vitrin] %s %s %d\n", $_SERVER['REQUEST_METHOD'] ?? 'GET',
            parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH), $status));
        fclose($out);
    }
}
