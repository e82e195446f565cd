<?php
require dirname(__DIR__) . '/app/store.php';

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
if ($path !== '/' && $path !== '/index.php') {
    http_response_code(404);
    echo 'Not found';
    guestbook_log(404);
    return;
}

if (($_SERVER['REQUEST_METHOD'] ?? 'GET') === 'POST') {
    $name = trim((string) ($_POST['name'] ?? ''));
    $message = trim((string) ($_POST['message'] ?? ''));
    if ($name !== '' && $message !== '') {
        guestbook_add(guestbook_cut($name, 60), guestbook_cut($message, 500));
    }
    header('Location: /', true, 303);
    guestbook_log(303);
    return;
}

$title = guestbook_env()['APP_NAME'] ?? 'Ziyaretçi Defteri';
$h = fn(string $text): string => htmlspecialchars($text, ENT_QUOTES, 'UTF-8');
?>
<!DOCTYPE html>
<html lang="tr">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title><?= $h($title) ?></title>
    <style>
        body { background: #09090b; color: #fff; font-family: system-ui, sans-serif; max-width: 640px; margin: 40px auto; padding: 0 16px; }
        form, article { background: #121215; border: 1px solid #27272a; border-radius: 12px; padding: 16px; margin-bottom: 12px; }
        input, textarea { width: 100%; box-sizing: border-box; margin: 4px 0 10px; padding: 8px; background: #09090b; color: #fff; border: 1px solid #27272a; border-radius: 8px; }
        button { background: #3b82f6; color: #fff; border: 0; border-radius: 8px; padding: 8px 16px; }
        small { color: #a1a1aa; }
    </style>
</head>
<body>
<h1><?= $h($title) ?></h1>
<form method="post" action="/">
    <label>Adınız <input name="name" maxlength="60" required></label>
    <label>Mesajınız <textarea name="message" rows="3" maxlength="500" required></textarea></label>
    <button type="submit">Gönder</button>
</form>
<?php foreach (array_reverse(guestbook_entries()) as $entry): ?>
    <article>
        <strong><?= $h((string) ($entry['name'] ?? '')) ?></strong>
        <small><?= $h((string) ($entry['time'] ?? '')) ?></small>
        <p><?= nl2br($h((string) ($entry['message'] ?? ''))) ?></p>
    </article>
<?php endforeach; ?>
</body>
</html>
<?php guestbook_log(200);
