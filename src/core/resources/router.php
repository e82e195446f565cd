<?php
// Router for the PHP built-in server that runs a deployment.
//
// Refused with 404, before anything else: a path with a segment that starts with a dot (.env,
// .git/config, x/.htaccess), the deployment's manifest.json, and anything in a folder whose .htaccess
// denies every request ("Require all denied", "Deny from all"), that folder or any folder above it up to
// the document root. The built-in server ignores .htaccess files, so the folders an application protects
// that way would otherwise be served raw.
//
// Then, as before: a file that exists inside the document root is served as it is; a missing file with
// a static extension (a style sheet, a script, an image, a font) is a 404; every other request goes to
// the document root's index.php, so applications with a front controller get their pretty addresses.
//
// The path is judged the way the file system will see it: percent-decoded, with "/" and "\" both
// separators, empty and "." segments dropped, and trailing dots and spaces of a segment ignored (Windows
// opens "data." and "data " as "data"). File names are compared without case on Windows.

const STATIC_EXTENSIONS = [
    'css', 'js', 'mjs', 'map', 'png', 'jpg', 'jpeg', 'gif', 'svg', 'ico', 'webp', 'avif', 'bmp',
    'woff', 'woff2', 'ttf', 'otf', 'eot', 'mp3', 'mp4', 'webm', 'wav', 'ogg',
];

function halvex_not_found()
{
    http_response_code(404);
    header('Content-Type: text/plain; charset=utf-8');
    echo "Not Found\n";
    return true;
}

function halvex_windows()
{
    return PHP_OS_FAMILY === 'Windows';
}

function halvex_same_name($a, $b)
{
    return halvex_windows() ? strcasecmp($a, $b) === 0 : $a === $b;
}

// The path's segments as the file system resolves them, or null when one of them is refused.
function halvex_segments($path)
{
    if (strpos($path, "\0") !== false)
        return null;
    $segments = [];
    foreach (preg_split('#[/\\\\]#', $path) as $segment) {
        if ($segment === '' || $segment === '.')
            continue;
        if ($segment[0] === '.')
            return null; // hidden files and folders, and every "..": nothing above the root is reached
        if (halvex_windows() && strpos($segment, ':') !== false)
            return null; // alternate data streams ("index.php::$DATA") and drive letters
        $trimmed = rtrim($segment, ". ");
        if ($trimmed === '' || $trimmed[0] === '.')
            return null;
        $segments[] = $trimmed;
    }
    return $segments;
}

// True when the .htaccess file in `folder` denies every request at its top level. Directives inside a
// block that narrows them (<Files>, <FilesMatch>, <Limit> ...) apply to some requests only and do not
// count; <IfModule> blocks do, as applications wrap both syntaxes in them.
function halvex_htaccess_denies_all($folder)
{
    $file = $folder . DIRECTORY_SEPARATOR . '.htaccess';
    if (!is_file($file) || !is_readable($file))
        return false;
    $lines = @file($file, FILE_IGNORE_NEW_LINES);
    if ($lines === false)
        return false;
    $narrowing = 0;
    foreach ($lines as $line) {
        $line = trim($line);
        if ($line === '' || $line[0] === '#')
            continue;
        if (preg_match('#^</\s*([a-z]+)#i', $line, $m)) {
            if (strcasecmp($m[1], 'IfModule') !== 0 && strcasecmp($m[1], 'IfDefine') !== 0)
                $narrowing = max(0, $narrowing - 1);
            continue;
        }
        if (preg_match('#^<\s*([a-z]+)#i', $line, $m)) {
            if (strcasecmp($m[1], 'IfModule') !== 0 && strcasecmp($m[1], 'IfDefine') !== 0)
                ++$narrowing;
            continue;
        }
        if ($narrowing === 0
            && preg_match('#^(require\s+all\s+denied|deny\s+from\s+all)\s*$#i', $line))
            return true;
    }
    return false;
}

// True when the request for `segments` below `root` must not be answered with a file of the deployment.
function halvex_refused($root, $deployment, array $segments)
{
    $manifest = realpath($deployment . DIRECTORY_SEPARATOR . 'manifest.json');
    $folder = $root;
    if (halvex_htaccess_denies_all($folder))
        return true;
    foreach ($segments as $segment) {
        $folder .= DIRECTORY_SEPARATOR . $segment;
        if (is_dir($folder) && halvex_htaccess_denies_all($folder))
            return true;
    }
    $target = realpath($folder);
    if ($manifest !== false && $target !== false && halvex_same_name($target, $manifest))
        return true;
    // The manifest by its name at the deployment's root, also when the file system would find it under
    // another spelling (case, short names) that realpath keeps.
    $root_is_deployment = realpath($deployment) !== false && halvex_same_name(realpath($deployment), $root);
    return $root_is_deployment && count($segments) === 1
        && strcasecmp($segments[0], 'manifest.json') === 0;
}

$root = realpath($_SERVER['DOCUMENT_ROOT']);
$deployment = getenv('HALVEX_DEPLOYMENT_DIR');
if (!is_string($deployment) || $deployment === '')
    $deployment = $root === false ? '' : $root;

// The path is what comes before the query; parse_url would read "//.env" as a host name.
$path = rawurldecode(explode('?', $_SERVER['REQUEST_URI'], 2)[0]);
$segments = halvex_segments($path);
if ($root === false || $segments === null || halvex_refused($root, $deployment, $segments))
    return halvex_not_found();

$file = realpath($root . $path);
if ($file !== false && is_file($file) && strpos($file, $root . DIRECTORY_SEPARATOR) === 0) {
    return false;
}

$extension = strtolower(pathinfo(end($segments) ?: '', PATHINFO_EXTENSION));
if (in_array($extension, STATIC_EXTENSIONS, true))
    return halvex_not_found();

$index = $root . DIRECTORY_SEPARATOR . 'index.php';
if (!is_file($index))
    return halvex_not_found();

$_SERVER['SCRIPT_NAME'] = '/index.php';
$_SERVER['SCRIPT_FILENAME'] = $index;
$_SERVER['PHP_SELF'] = '/index.php';
chdir($root);
require $index;
return true;
