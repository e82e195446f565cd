// Nabız: a small uptime monitor. It checks the addresses listed in CHECK_URLS (comma separated, from the
// .env file beside this script) every CHECK_INTERVAL seconds and shows their state.
// Start it with:  node server.js --port 8000
// Every request prints one line on the standard output.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

function loadEnv(file) {
    const values = {};
    let text = '';
    try {
        text = fs.readFileSync(file, 'utf8');
    } catch (error) {
        return values;
    }
    for (const raw of text.split(/\r?\n/)) {
        const line = raw.trim();
        if (!line || line.startsWith('#') || !line.includes('=')) continue;
        const at = line.indexOf('=');
        let value = line.slice(at + 1).trim();
        if (value.length >= 2 && (value[0] === '"' || value[0] === "'") && value.endsWith(value[0])) {
            value = value.slice(1, -1);
        }
        values[line.slice(0, at).trim()] = value;
    }
    return values;
}

function portArgument(fallback) {
    const at = process.argv.indexOf('--port');
    const port = Number(at >= 0 ? process.argv[at + 1] : fallback);
    if (!Number.isInteger(port) || port < 0 || port > 65535) {
        console.error('usage: node server.js --port N');
        process.exit(2);
    }
    return port;
}

const env = loadEnv(path.join(__dirname, '.env'));
const port = portArgument(env.PORT || 8000);
const host = env.HOST || '127.0.0.1';
const interval = Math.max(5, Number(env.CHECK_INTERVAL) || 30) * 1000;
const targets = (env.CHECK_URLS || '').split(',').map((s) => s.trim()).filter((s) => /^https?:\/\//.test(s));
const started = Date.now();
const results = new Map(targets.map((url) => [url, { state: 'pending', status: null, ms: null, checked: null }]));

function check(url) {
    const begin = Date.now();
    const client = url.startsWith('https:') ? https : http;
    const request = client.get(url, { timeout: 10000 }, (response) => {
        response.resume();
        results.set(url, { state: response.statusCode < 500 ? 'up' : 'down', status: response.statusCode,
            ms: Date.now() - begin, checked: new Date().toISOString() });
    });
    request.on('timeout', () => request.destroy(new Error('timeout')));
    request.on('error', (error) => {
        results.set(url, { state: 'down', status: error.message, ms: null, checked: new Date().toISOString() });
    });
}

function checkAll() {
    targets.forEach(check);
}

function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function status() {
    return {
        app: 'nabiz',
        env: env.APP_ENV || 'production',
        node: process.version,
        uptime_seconds: Math.round((Date.now() - started) / 1000),
        memory_mb: Math.round(process.memoryUsage().rss / 1048576),
        env_keys: Object.keys(env),
        targets: Object.fromEntries(results),
    };
}

function page() {
    const s = status();
    const rows = targets.length
        ? targets.map((url) => {
            const r = results.get(url);
            return `<tr><td>${escapeHtml(url)}</td><td class="${r.state}">${r.state}</td>` +
                `<td>${escapeHtml(r.status ?? '')}</td><td>${r.ms ?? ''}</td></tr>`;
        }).join('')
        : '<tr><td colspan="4">No addresses to watch: put CHECK_URLS=http://127.0.0.1:8000 in .env</td></tr>';
    return `<!DOCTYPE html><html lang="tr"><head><meta charset="UTF-8"><title>Nabız</title>
<meta http-equiv="refresh" content="10">
<style>body{background:#09090b;color:#fff;font-family:system-ui,sans-serif;max-width:720px;margin:40px auto;padding:0 16px}
table{width:100%;border-collapse:collapse;background:#121215}td,th{border:1px solid #27272a;padding:8px;text-align:left}
.up{color:#10b981}.down{color:#ef4444}.pending{color:#a1a1aa}small{color:#a1a1aa}</style></head><body>
<h1>Nabız</h1><p><small>Node ${escapeHtml(s.node)} &middot; environment ${escapeHtml(s.env)} &middot; up ${s.uptime_seconds} s
&middot; ${s.memory_mb} MB &middot; <a href="/api/status">/api/status</a></small></p>
<table><tr><th>Address</th><th>State</th><th>Status</th><th>ms</th></tr>${rows}</table></body></html>`;
}

const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let code = 200;
    if (url.pathname === '/') {
        response.writeHead(code, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(page());
    } else if (url.pathname === '/api/status') {
        response.writeHead(code, { 'Content-Type': 'application/json; charset=utf-8' });
        response.end(JSON.stringify(status()));
    } else {
        code = 404;
        response.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8' });
        response.end('Not found');
    }
    console.log(`[nabiz] ${request.method} ${url.pathname} ${code}`);
});

server.listen(port, host, () => {
    console.log(`Nabız listening on http://${host}:${server.address().port} (${targets.length} addresses, every ${interval / 1000} s)`);
    checkAll();
    setInterval(checkAll, interval).unref();
});
