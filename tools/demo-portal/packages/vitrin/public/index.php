<?php
require dirname(__DIR__) . '/app/env.php';

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);

if ($path === '/api/status') {
    header('Content-Type: application/json; charset=utf-8');
    echo json_encode([
        'app' => 'vitrin',
        'env' => vitrin_env_value('APP_ENV', 'production'),
        'port' => vitrin_env_value('PORT', $_SERVER['SERVER_PORT'] ?? ''),
        'php' => PHP_VERSION,
        'time' => date(DATE_ATOM),
    ], JSON_UNESCAPED_UNICODE);
    vitrin_log_request(200);
    return;
}

if ($path !== '/' && $path !== '/index.php') {
    http_response_code(404);
    echo 'Not found';
    vitrin_log_request(404);
    return;
}

$title = vitrin_env_value('APP_NAME', 'Vitrin');
$env = vitrin_env_value('APP_ENV', 'production');
$debug = vitrin_env_value('APP_DEBUG', 'false');
$keys = array_keys(vitrin_env());
$h = fn(string $text): string => htmlspecialchars($text, ENT_QUOTES, 'UTF-8');
?>
<!DOCTYPE html>
<html lang="tr">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title><?= $h($title) ?></title>
    <link rel="stylesheet" href="/style.css">
</head>
<body>
<main>
    <h1><?= $h($title) ?></h1>
    <p class="lead">A small landing page served by the PHP built-in server from the <code>public/</code> folder.</p>
    <dl>
        <dt>Environment</dt><dd><?= $h($env) ?></dd>
        <dt>Debug</dt><dd><?= $h($debug) ?></dd>
        <dt>PHP</dt><dd><?= $h(PHP_VERSION) ?></dd>
        <dt>.env keys</dt><dd><?= $keys ? $h(implode(', ', $keys)) : 'no .env file found' ?></dd>
    </dl>
    <p><a href="/api/status">/api/status</a> answers the same as JSON.</p>
</main>
</body>
</html>
<?php vitrin_log_request(200);
