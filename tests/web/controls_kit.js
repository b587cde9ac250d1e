// What the control checks share: the page's own table of requests, read from the page the program
// serves; a recorder that holds every request the page sends and every reply it gets against that table;
// the steps a user takes (a button by its name, a field, a switch) and the waits on what comes back.
'use strict';

const fs = require('fs');
const path = require('path');
const { ok, until, api, toasts, redrawn } = require('./page_kit');

// The two tables inside the page: the requests and the settings that no view shows.
function readTables(html) {
  const block = (id) => {
    const start = html.indexOf('<script type="application/json" id="' + id + '">');
    if (start < 0) throw new Error('the page has no table ' + id);
    const from = html.indexOf('>', start) + 1;
    return JSON.parse(html.slice(from, html.indexOf('</script>', from)));
  };
  return { requests: block('requests').requests, elsewhere: block('settings-elsewhere').not_on_the_page };
}

// The row of the table for a request, by the page's own rule: the fewest {name} segments win.
function rowFor(rows, method, pathname) {
  const parts = pathname.split('/');
  const wild = (r) => r.path.split('/').filter(s => s.startsWith('{')).length;
  const fits = rows.filter(r => (r.method === method || r.method === '*') && (r.path.endsWith('/*') ? pathname === r.path.slice(0, -2) || pathname.startsWith(r.path.slice(0, -1))
    : r.path.split('/').length === parts.length && r.path.split('/').every((seg, i) => (seg.startsWith('{') && parts[i] !== '') || seg === parts[i])));
  return fits.filter(r => !r.example).sort((a, b) => wild(a) - wild(b))[0] || fits[0];
}

// Whether a reply carries a field the table says the page reads: "seen", "missing" or "empty" (a list
// or an object on the way that was empty or null, so that nothing could be looked at).
function walk(value, segs) {
  if (!segs.length) return 'seen';
  const seg = segs[0];
  const list = seg.endsWith('[]');
  const key = list ? seg.slice(0, -2) : seg;
  let v = value;
  if (key) {
    if (v === null || v === undefined) return 'empty';
    if (typeof v !== 'object' || Array.isArray(v) || !(key in v)) return 'missing';
    v = v[key];
  }
  if (!list) return segs.length > 1 && (v === null || v === undefined) ? 'empty' : walk(v, segs.slice(1));
  if (v === null || v === undefined) return 'empty';
  if (!Array.isArray(v)) return 'missing';
  const each = v.map(e => walk(e, segs.slice(1)));
  return each.includes('missing') ? 'missing' : each.includes('seen') ? 'seen' : 'empty';
}

class Recorder {
  constructor(rows) {
    this.rows = rows;
    this.used = new Map();       // row id -> requests seen
    this.readSeen = new Set();   // "row id field"
    this.problems = [];          // what the page sent or got that the table does not say
    this.standIns = new Set();   // rows whose replies a check stood in for
  }
  watch(page, origins) {
    const mine = (u) => origins.some(o => u.startsWith(o + '/api/'));
    // A request the page refused to send for want of a row is told on its console, also before a reload.
    page.on('console', (m) => { if (m.text().startsWith('request drift: ')) this.problems.push(m.text()); });
    page.on('request', (req) => {
      if (!mine(req.url())) return;
      const url = new URL(req.url());
      const row = rowFor(this.rows, req.method(), url.pathname);
      if (!row) { this.problems.push(req.method() + ' ' + url.pathname + ' is no row of the table'); return; }
      this.used.set(row.id, (this.used.get(row.id) || 0) + 1);
      const type = (req.headers()['content-type'] || '');
      if (req.method() !== 'GET') {
        if (row.sends === 'wav') { if (!type.startsWith('audio/wav')) this.problems.push(row.id + ' sent ' + type); return; }
        if (!type.startsWith('application/json')) this.problems.push(row.id + ' sent its body as "' + type + '"');
        let body;
        try { body = JSON.parse(req.postData() || ''); } catch (e) { this.problems.push(row.id + ' sent a body that is not JSON'); return; }
        if (row.sends === 'list') { if (!Array.isArray(body)) this.problems.push(row.id + ' sent no list'); return; }
        if (row.sends === '*' || row.example) return;
        const extra = Object.keys(body || {}).filter(k => !(row.sends || []).includes(k));
        const missing = (row.needs || []).filter(k => !(k in (body || {})));
        if (extra.length) this.problems.push(row.id + ' sent ' + extra.join(', ') + ', not in the table');
        if (missing.length) this.problems.push(row.id + ' sent no ' + missing.join(', '));
      }
    });
    page.on('response', async (res) => {
      if (!mine(res.url()) || res.status() < 200 || res.status() > 299) return;
      const url = new URL(res.url());
      const row = rowFor(this.rows, res.request().method(), url.pathname);
      if (!row || !(row.reads || []).length || this.standIns.has(row.id)) return;
      let body;
      try { body = await res.json(); } catch (e) { return; }  // pages gone, replies that are no JSON
      // The form that sends what changed: the whole answer is looked at when it comes whole.
      if (url.searchParams.get('changes') === '1' && body && typeof body === 'object' && ('answer' in body || 'changes' in body)) {
        if (!('answer' in body)) return;
        body = body.answer;
      }
      for (const read of row.reads) {
        if (read.endsWith('?')) continue;
        const segs = read === '[]' ? ['[]'] : read.split('.');
        const got = read === '[]' ? (Array.isArray(body) ? (body.length ? 'seen' : 'empty') : 'missing') : walk(body, segs);
        if (got === 'seen') this.readSeen.add(row.id + ' ' + read);
        else if (got === 'missing') this.problems.push(row.id + ' answered without ' + read);
      }
    });
  }
  // The reads of the table that no reply let the checks look at.
  unseen() {
    const out = [];
    for (const row of this.rows)
      for (const read of row.reads || [])
        if (!read.endsWith('?') && !this.standIns.has(row.id) && this.used.has(row.id) && !this.readSeen.has(row.id + ' ' + read)) out.push(row.id + ' ' + read);
    return out;
  }
}

// A button of the page by its name, within a part of it; clicked the way a script event comes, so that a
// toast or the sticky header lying over it on the paused clock does not matter.
async function press(page, name, within = '#view') {
  const button = page.locator(within).getByRole('button', { name, exact: true }).first();
  await button.waitFor({ state: 'attached', timeout: 20000 });
  await button.dispatchEvent('click');
}
// Runs a step and waits for the page to send the request of a table row; the request and its reply.
async function sent(page, rows, id, step, ms = 30000) {
  const row = rows.find(r => r.id === id);
  if (!row) throw new Error('no row ' + id);
  const matches = (r) => { const u = new URL(r.url()); return rowFor(rows, r.method(), u.pathname) === row; };
  const [req] = await Promise.all([page.waitForRequest(matches, { timeout: ms }), step()]);
  const res = await req.response();
  let body = null;
  try { body = req.postData() ? JSON.parse(req.postData()) : null; } catch (e) { body = req.postData(); }
  let reply = null;
  const raw = res ? await res.text().catch(() => '') : '';
  try { reply = JSON.parse(raw); } catch (e) { reply = raw.trim(); }  // a few routes answer errors as plain text
  return { body, status: res ? res.status() : 0, reply, url: new URL(req.url()) };
}
// The toast holding the text (a regular expression or a part of it), waited for.
async function toast(page, text, ms = 30000) {
  const hit = (t) => text instanceof RegExp ? text.test(t) : t.includes(text);
  return until(async () => (await toasts(page)).find(hit), ms);
}
async function clearToasts(page) { await page.evaluate(() => document.querySelectorAll('.toast').forEach(t => t.remove())); }
// A switch set as a user clicks it.
function setBox(page, sel, on) {
  return page.evaluate(([s, v]) => { const e = document.querySelector(s); if (e && e.checked !== v) e.click(); return !!e; }, [sel, on]);
}
// The words of the page that a line break cuts in two: each run of letters and digits must keep to one
// line. A break after a hyphen or a slash, between the words of "speech-to-text" or of a path, is the
// normal way of text; a break inside a run ("Dele te") is not.
function brokenWords(page) {
  return page.evaluate(() => {
    const out = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (!el || !el.offsetParent || /^(SCRIPT|STYLE|OPTION)$/.test(el.tagName)) continue;
      const re = /[\p{L}\p{N}]{2,}(?:['’][\p{L}\p{N}]+)*/gu;
      let m;
      while ((m = re.exec(n.data))) {
        range.setStart(n, m.index);
        range.setEnd(n, m.index + m[0].length);
        const tops = [...new Set(Array.from(range.getClientRects()).filter(r => r.width > 0).map(r => Math.round(r.top)))];
        if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 4) out.push(m[0]);
        if (out.length > 8) return out;
      }
    }
    return out;
  });
}
// A screenshot of the whole page into the folder SHOTS names (kept for a look), else nowhere.
async function shoot(page, name) {
  const dir = process.env.SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, name + '.png'), fullPage: true });
}
// A 16-bit PCM WAV of a tone, the given seconds at 16 kHz: a recording as a voice service takes one.
function toneWav(seconds) {
  const rate = 16000, data = rate * 2 * seconds, b = Buffer.alloc(44 + data);
  b.write('RIFF', 0); b.writeUInt32LE(36 + data, 4); b.write('WAVE', 8); b.write('fmt ', 12); b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24); b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(data, 40);
  for (let i = 44; i + 1 < b.length; i += 2) b.writeInt16LE(Math.round(3000 * Math.sin(i / 9)), i);
  return b;
}
// The state of a route, read straight from the program.
function read(root, route) { return api(root, route); }

module.exports = { toneWav, readTables, rowFor, Recorder, press, sent, toast, clearToasts, setBox, redrawn, brokenWords, shoot, read, ok, until };
