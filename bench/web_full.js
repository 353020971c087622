// The web player full screen in headless Chromium, for the CPU measures (bench/web_measure.js,
// bench/web_threads.js): a browser whose headless screen is width x height, the page full screen
// on it, the demo playing past its first 25 buffers when asked, and the page's tap no longer
// keeping what it sees (so the measure counts the player, not the tap).
'use strict';
const {launch, openPage} = require('../support/browser');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves to {browser, page, close}; the caller closes.
async function openFullScreen(server, width, height, playing) {
  const {browser, close} = await launch({width, height, args: [`--screen-info={${width}x${height}}`]});
  try {
    const page = await openPage(browser, server.url);
    if (playing) {
      await page.click('#demo');
      await page.waitForFunction(() => window.sorvelTap.count > 25, {timeout: 60000});
    }
    await page.click('#full');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 60000});
    await sleep(2000);
    await page.evaluate(() => (window.sorvelTap.keep = false));
    return {browser, page, close};
  } catch (e) {
    await close();
    throw e;
  }
}

module.exports = {openFullScreen};
