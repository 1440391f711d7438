// Opens the page in Debian's Chromium and reads the page's own marks: when the summary and the
// first rows are drawn (from the start of navigation), and how long a filter takes to answer.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const [file, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg || 3);
(async () => {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = fs.mkdtempSync('/tmp/kadmar-bench-chromium-');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    ignoreDefaultArgs: ['--headless=new'], defaultViewport: { width: 1400, height: 1000 } });
  const ready = [], filtered = [];
  for (let i = 0; i < rounds; ++i) {
    const page = await browser.newPage();
    await page.goto('file://' + path.resolve(file), { waitUntil: 'load', timeout: 120000 });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1', { timeout: 120000 });
    ready.push(await page.evaluate(() => performance.getEntriesByName('inventory-ready')[0].startTime));
    filtered.push(await page.evaluate(() => new Promise(done => {
      const input = document.querySelector('input[type="search"]');
      input.value = 'pc-0042';
      const t = performance.now();
      input.dispatchEvent(new Event('input'));
      const m = performance.getEntriesByName('inventory-filtered');
      done(m[m.length - 1].startTime - t);
    })));
    await page.close();
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  const median = v => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
  console.log(`Chromium: summary and rows drawn   ${(median(ready) / 1000).toFixed(2)} s after navigation (goal: within 2 s)`);
  console.log(`Chromium: the filter answers       ${(median(filtered) / 1000).toFixed(3)} s (goal: within 2 s)`);
})().catch(e => { console.error(e); process.exit(1); });
