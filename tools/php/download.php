<?php
// Batched download for the Tavrune launcher.
//
// POST, form field "files": the bzip2 compression of the requested names joined by "*"
// (names as in files.xml, "\" between folders, ".bz2" at the end). The reply is the named
// bzip2 streams back to back, in the order asked, or "Missing NAME" for the first name that
// is not there (every name is checked before anything is sent). A malformed request gets a
// short "Bad request: ..." text. Nothing outside the server root is ever read.
//
// The server root is the folder of this script, or TAVRUNE_ROOT when the web server sets
// it (fastcgi_param TAVRUNE_ROOT /srv/tavrune;).
declare(strict_types=1);

const MAX_LIST_BYTES = 16 * 1024 * 1024;
const MAX_NAMES = 262144;

function reply_text(int $status, string $text): never
{
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    header('Content-Length: ' . strlen($text));
    echo $text;
    exit;
}

function refuse(string $why): never
{
    reply_text(400, 'Bad request: ' . $why);
}

// Decompresses one bzip2 stream, giving up beyond $max bytes so a small hostile list cannot
// exhaust memory.
function decompress_list(string $data, int $max): string
{
    if (strncmp($data, 'BZh', 3) !== 0) {
        refuse('the file list is not bzip2 data');
    }
    $in = fopen('php://memory', 'w+b');
    fwrite($in, $data);
    rewind($in);
    if (@stream_filter_append($in, 'bzip2.decompress', STREAM_FILTER_READ) === false) {
        reply_text(500, 'Internal server error');
    }
    $list = '';
    while (!feof($in)) {
        $chunk = @fread($in, 65536);
        if ($chunk === false) {
            refuse('the file list is damaged');
        }
        $list .= $chunk;
        if (strlen($list) > $max) {
            refuse('the file list is too long');
        }
    }
    fclose($in);
    // The filter stops quietly at damaged or cut data; the one-shot decoder, now known to be
    // bounded, tells whether the stream was whole.
    $check = bzdecompress($data);
    if (!is_string($check) || $check !== $list) {
        refuse('the file list is damaged');
    }
    return $list;
}

/** @return string[]|null the folder and file names, or null for a name that is not relative */
function split_name(string $name): ?array
{
    if ($name === '' || strpos($name, "\0") !== false) {
        return null;
    }
    $parts = preg_split('#[\\\\/]#', $name);
    foreach ($parts as $part) {
        if ($part === '' || $part === '.' || $part === '..') {
            return null;
        }
    }
    return $parts;
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    header('Allow: POST');
    reply_text(405, 'Method not allowed');
}
$root = realpath($_SERVER['TAVRUNE_ROOT'] ?? (getenv('TAVRUNE_ROOT') ?: __DIR__));
if ($root === false || !is_dir($root)) {
    reply_text(500, 'Internal server error');
}
$files = $_POST['files'] ?? null;
if (!is_string($files) || $files === '') {
    refuse('no file list (form field "files")');
}

$names = explode('*', decompress_list($files, MAX_LIST_BYTES));
if (count($names) > MAX_NAMES) {
    refuse('too many names in the file list');
}
$streams = [];
$total = 0;
foreach ($names as $name) {
    if (strlen($name) < 5 || substr($name, -4) !== '.bz2') {
        refuse('only .bz2 streams can be requested');
    }
    $parts = split_name($name);
    if ($parts === null) {
        refuse('a name in the file list is not a relative path');
    }
    $real = realpath($root . '/' . implode('/', $parts));
    if ($real === false || strncmp($real, $root . '/', strlen($root) + 1) !== 0
        || !is_file($real)) {
        reply_text(404, 'Missing ' . $name);
    }
    $size = filesize($real);
    $streams[] = [$real, $size];
    $total += $size;
}

// Streamed file by file, never held in memory.
while (ob_get_level() > 0) {
    ob_end_clean();
}
set_time_limit(0);
header('Content-Type: application/octet-stream');
header('Content-Length: ' . $total);
foreach ($streams as [$real, $size]) {
    $in = fopen($real, 'rb');
    // A stream replaced since the check would break the announced length: end the transfer
    // short so the client sees a failed request instead of corrupt data.
    if ($in === false || fstat($in)['size'] !== $size) {
        exit;
    }
    fpassthru($in);
    fclose($in);
}
