// The web player's start over a slow network: the time from the request of a 21 MB stream served
// at 2 MB/s to its first picture (performance mark sorvel-first-picture), with the answer's size
// given (the page plays while it downloads) and without it (the page fetches it whole first, as
// it did for every stream before), in fresh headless browsers. A benchmark: it prints, it never
// fails.
//   node bench/web_start.js BUILD_WEB SORVEL_WEB_FRAMES [RUNS]
'use strict';
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const {serve, sendPaced} = require('../support/serve');
const {launch, openPage} = require('../support/browser');

const [site, framesTool, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 3);
const rate = 2 * 1000 * 1000, frames = 3712; // 5658 bytes each: 21.0 MB

// Serves the stream at rate, in parts every 50 ms, with or without its Content-Length.
function slowServer(file, sized) {
  const data = fs.readFileSync(file);
  const server = http.createServer((req, res) => {
    res.writeHead(200, {'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store',
                        'Access-Control-Allow-Origin': '*',
                        ...(sized ? {'Content-Length': data.length} : {})});
    sendPaced(res, data, rate);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvel-start-'));
  const file = path.join(work, 'big.sorvel');
  execFileSync(framesTool, ['numbered', String(frames), file]);
  const site$ = await serve({'/': site});
  for (const sized of [false, true]) {
    const stream = await slowServer(file, sized);
    const url = `http://127.0.0.1:${stream.address().port}/big.sorvel`;
    const times = [];
    for (let i = 0; i < runs; ++i) {
      const {browser, close} = await launch();
      try {
        const page = await openPage(browser, site$.url);
        const t0 = await page.evaluate((u) => {
          const t = performance.now();
          sorvelPage.fetchStart(u);
          return t;
        }, url);
        await page.waitForFunction(
          () => performance.getEntriesByName('sorvel-first-picture').length > 0, {timeout: 60000});
        times.push(await page.evaluate((t0) =>
          performance.getEntriesByName('sorvel-first-picture')[0].startTime - t0, t0));
      } finally {
        await close();
      }
    }
    stream.close();
    times.sort((a, b) => a - b);
    console.log(`${(fs.statSync(file).size / 1e6).toFixed(1)} MB at 2 MB/s, ` +
                `${sized ? 'size given (played while it downloads)' : 'no size (fetched whole first)'}: ` +
                `first picture ${times.map((t) => t.toFixed(0)).join(', ')} ms after the request`);
  }
  await site$.close();
  fs.rmSync(work, {recursive: true, force: true});
}

main().then(() => process.exit(0), (e) => {
  console.log(`failed: ${e.message}`);
  process.exit(1);
});
