// A small static file server for the web player's tests and measurements: serves folders under
// URL prefixes on 127.0.0.1, on a free port, from inside the process that uses it.
//   node serve.js DIR [PREFIX=DIR ...]   serves until stopped and prints the address
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Writes data to res at about bytesPerSecond, a twentieth of a second's worth at a time, as a
// slow network brings it.
function sendPaced(res, data, bytesPerSecond) {
  const part = Math.max(1, Math.round(bytesPerSecond / 20));
  let at = 0;
  const send = () => {
    if (res.destroyed) return;
    res.write(data.subarray(at, at + part));
    at += part;
    if (at < data.length) setTimeout(send, 50);
    else res.end();
  };
  send();
}

// mounts: {'/': dir, '/t/': dir, ...}; hold: an optional function of a request's path that
// returns a promise to wait for before answering it (or nothing, to answer at once); rate: an
// optional function of a request's path that gives the bytes a second to send its body at (or
// nothing, for as fast as it goes), in parts every 50 ms. Resolves to
// {url, port, sent, asked, cut, close}: sent counts the bytes of every response body by path,
// asked the requests by path, cut the requests that the client gave up before their end.
function serve(mounts, hold, rate) {
  const sent = new Map(), asked = new Map(), cut = new Map();
  const count = (map, key) => map.set(key, (map.get(key) || 0) + 1);
  const server = http.createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    count(asked, pathname);
    res.on('close', () => {
      if (!res.writableFinished) count(cut, pathname);
    });
    const wait = hold && hold(pathname);
    if (wait) await wait;
    if (res.destroyed) return;
    const prefix = Object.keys(mounts)
      .filter((p) => pathname.startsWith(p))
      .sort((a, b) => b.length - a.length)[0];
    const root = prefix !== undefined ? path.resolve(mounts[prefix]) : null;
    let file = root ? path.resolve(root, '.' + pathname.slice(prefix.length - 1)) : null;
    if (file && !file.startsWith(root)) file = null;
    if (file && fs.existsSync(file) && fs.statSync(file).isDirectory())
      file = path.join(file, 'index.html');
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404, {'Content-Type': 'text/plain'});
      res.end('not found');
      return;
    }
    const size = fs.statSync(file).size;
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Length': size,
      'Cache-Control': 'no-store',
    });
    sent.set(pathname, (sent.get(pathname) || 0) + size);
    const pace = rate && rate(pathname);
    if (!pace) {
      fs.createReadStream(file).pipe(res);
      return;
    }
    sendPaced(res, fs.readFileSync(file), pace);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({
        port,
        url: `http://127.0.0.1:${port}/`,
        sent,
        asked,
        cut,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(done);
        }),
      });
    });
  });
}

module.exports = {serve, sendPaced};

if (require.main === module) {
  const mounts = {'/': process.argv[2] || '.'};
  for (const a of process.argv.slice(3)) {
    const [prefix, dir] = a.split('=');
    mounts[prefix] = dir;
  }
  serve(mounts).then((s) => console.log(s.url));
}
