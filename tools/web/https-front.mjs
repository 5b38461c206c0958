// https in front of the development back end, so a phone on the network can install the game
// (a service worker needs a secure context): every request is passed on unchanged to the
// back end on this machine's loopback, and its reply back.
//   node https-front.mjs --cert FILE --key FILE --host ADDR --port P --to http://127.0.0.1:Q
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { createServer } from 'node:https';
import { arg } from './cli.mjs';

const to = new URL(arg('to') ?? '');
if (to.protocol !== 'http:' || !['127.0.0.1', 'localhost', '[::1]'].includes(to.hostname)) {
  console.error('https-front: --to must be the back end on this machine (http://127.0.0.1:PORT)');
  process.exit(2);
}
let options;
try {
  options = { cert: readFileSync(arg('cert')), key: readFileSync(arg('key')) };
} catch (e) {
  console.error(`https-front: cannot read the certificate or its key: ${e.message}`);
  process.exit(2);
}
const server = createServer(options, (incoming, outgoing) => {
  // Behind the front every peer is this machine, so the back end cannot tell a phone from
  // itself: its development controls are never passed on.
  const path = new URL(incoming.url ?? '/', 'https://front').pathname;
  if (path.startsWith('/_dev')) {
    outgoing.writeHead(403, { 'Content-Type': 'text/plain; charset=UTF-8' });
    outgoing.end('development controls answer this machine only\n');
    return;
  }
  const headers = { ...incoming.headers };
  delete headers['x-zelkora-dev'];
  const forward = request({ host: to.hostname, port: to.port, method: incoming.method, path: incoming.url,
                            headers }, (reply) => {
    outgoing.writeHead(reply.statusCode ?? 502, reply.headers);
    reply.pipe(outgoing);
  });
  forward.on('error', (e) => {
    if (!outgoing.headersSent) outgoing.writeHead(502, { 'Content-Type': 'text/plain; charset=UTF-8' });
    outgoing.end(`the back end did not answer: ${e.message}\n`);
  });
  incoming.pipe(forward);
});
server.on('tlsClientError', () => {});  // a client refusing the certificate: its own business
server.listen(Number(arg('port')), arg('host'), () => {
  console.log(`https-front listening on https://${arg('host')}:${server.address().port}`);
});
