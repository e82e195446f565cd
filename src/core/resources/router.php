<?php
// Router for the PHP built-in server. A request for a file that exists inside the document root is
// served as it is; every other request goes to the document root's index.php, so applications with a
// front controller get their pretty addresses.

$root = realpath($_SERVER['DOCUMENT_ROOT']);
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
$path = is_string($path) ? rawurldecode($path) : '/';
$file = $root === false ? false : realpath($root . $path);

if ($file !== false && is_file($file) && strpos($file, $root . DIRECTORY_SEPARATOR) === 0) {
    return false;
}

$index = $root . DIRECTORY_SEPARATOR . 'index.php';
if ($root === false || !is_file($index)) {
    http_response_code(404);
    header('Content-Type: text/plain; charset=utf-8');
    echo "Not Found\n";
    return true;
}

$_SERVER['SCRIPT_NAME'] = '/index.php';
$_SERVER['SCRIPT_FILENAME'] = $index;
$_SERVER['PHP_SELF'] = '/index.php';
chdir($root);
require $index;
return true;
