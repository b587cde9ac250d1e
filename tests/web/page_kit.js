// What the browser checks share: ok and FAIL lines with their count, polling in real time, the program's
// routes, a page's texts and toasts, opening a view by its fragment, and a page whose clock stands still
// that keeps the requests leaving the origins and the script errors.
'use strict';

const net = require('net');
const fs = require('fs');

const origins = new Set();
let failures = 0;
const offOrigin = [];
const pageErrors = [];

function ok(what, good, detail) {
  if (good) console.log('ok - ' + what);
  else { console.log('FAIL - ' + what + (detail !== undefined ? ': ' + detail : '')); failures++; }
  return good;
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// Polls a condition in real time until it holds or the time is up; the page's own clock stands still.
async function until(fn, ms = 30000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try { last = await fn(); if (last) return last; } catch (e) { last = e; }
    if (Date.now() > end) return false;
    await pause(100);
  }
}
async function api(root, p, body) {
  const res = await fetch(root + p, body === undefined ? {} : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const text = await res.text();
  try { return JSON.parse(text); } catch (e) { return text; }
}
const text = (page, sel) => page.evaluate((s) => { const e = document.querySelector(s); return e ? e.textContent : null; }, sel);
const toasts = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.toast')).map(t => t.textContent));
// Runs a step that makes the page draw its view again and waits until a draw begun after the step is shown.
// A draw still on its way ends first: its view would otherwise pass for the step's, and the step would act
// on elements about to be replaced. The page numbers its draws as they begin (drawn) and shows the number
// of the one drawn (the view's data-seq); a draw overtaken by a later one is never shown.
async function redrawn(page, step, ms = 30000) {
  const quiet = () => page.evaluate(() => Number(document.querySelector('#view').dataset.seq || 0) === drawn && { begun: drawn });
  const before = (await until(quiet, ms)) || { begun: await page.evaluate(() => drawn) };
  await step();
  return until(() => page.evaluate((n) => Number(document.querySelector('#view').dataset.seq || 0) > n, before.begun), ms);
}
function openView(page, hash) {
  return redrawn(page, () => page.evaluate((h) => { if (location.hash === h) draw(); else location.hash = h; }, hash));
}

async function newPage(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  // A loaded machine can take long over a step: the checks wait on conditions, so a long limit costs nothing.
  page.setDefaultTimeout(90000);
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith('data:') && !u.startsWith('about:') && ![...origins].some(o => u.startsWith(o + '/'))) offOrigin.push(u);
  });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('dialog', (d) => { if (d.type() === 'alert') pageErrors.push('an alert: ' + d.message()); d.accept(); });
  // The page's time stands still but for the steps the checks take.
  await page.clock.install({ time: new Date('2026-06-01T12:00:00Z') });
  await page.clock.pauseAt(new Date('2026-06-01T12:00:10Z'));
  return page;
}

// A port for a program the checks start themselves: free now, and below the kernel's range for outgoing
// connections, which under a full test run would often hold a random port in that range.
async function freePort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    const free = await new Promise((r) => {
      const s = net.createServer().once('error', () => r(false));
      s.listen(port, '127.0.0.1', () => s.close(() => r(true)));
    });
    if (free) return port;
  }
}
// The end of a program's log, printed when it does not answer.
function logTail(file, lines = 25) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').slice(-lines).join('\n') : 'no log at ' + file;
}

module.exports = { origins, offOrigin, pageErrors, failed: () => failures, ok, pause, until, api, text, toasts, redrawn, openView, newPage, freePort, logTail };
