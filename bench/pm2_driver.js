// Drives pm2 through its programmatic API over one connection, so that the benchmark measures pm2's own
// work and not the start-up of its command line. One JSON request per input line, one answer line:
//   {"op":"start","name":N,"script":S,"interpreter":I,"args":[...],"out":F,"err":F}  -> ok
//   {"op":"stop","name":N} / {"op":"delete","name":N}                                  -> ok
//   {"op":"kill"}                                                                      -> ok, then exits
// Usage: node pm2_driver.js <path of the pm2 package>
'use strict';
const pm2 = require(process.argv[2]);
const readline = require('readline');

function answer(err) {
    process.stdout.write(err ? 'error ' + String(err.message || err).replace(/\n/g, ' ') + '\n' : 'ok\n');
}

pm2.connect((err) => {
    if (err) {
        answer(err);
        process.exit(1);
    }
    answer(null);
    const lines = readline.createInterface({ input: process.stdin });
    lines.on('line', (line) => {
        let request;
        try {
            request = JSON.parse(line);
        } catch (e) {
            answer(e);
            return;
        }
        switch (request.op) {
        case 'start':
            pm2.start({
                name: request.name,
                script: request.script,
                interpreter: request.interpreter,
                args: request.args,
                output: request.out,
                error: request.err,
                autorestart: false,
            }, (e) => answer(e));
            break;
        case 'stop':
            pm2.stop(request.name, (e) => answer(e));
            break;
        case 'delete':
            pm2.delete(request.name, (e) => answer(e));
            break;
        case 'kill':
            pm2.killDaemon((e) => {
                answer(e);
                pm2.disconnect();
                process.exit(0);
            });
            break;
        default:
            answer(new Error('unknown op'));
        }
    });
    lines.on('close', () => pm2.disconnect());
});
