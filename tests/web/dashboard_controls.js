// Every control of the dashboard page in headless chromium, against the real program: each used as a user
// would, its effect read back through the routes and the files the program writes. Every request the page
// sends and every reply it gets are held against the page's own table of requests: a request the table
// lacks, a field it does not name, a reply without a field the page reads, a row no check has used, all
// fail. Then the layout: no word cut by a line break at 800 to 1600 px, screenshots at 1400 and 800 px.
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { origins, offOrigin, pageErrors, failed, ok, until, api, newPage, freePort, logTail, openView } = require('./page_kit');
const { readTables, Recorder, brokenWords, shoot, toneWav } = require('./controls_kit');
const { monitorViews, peopleView, clearPeople } = require('./controls_people');
const { personPage } = require('./controls_person');
const { phoneView, packagesView, memoryView, knowledgeExtras, visionView } = require('./controls_world');
const { actionsView, pluginsView, triggersView, promptsView, assetsAndScripts } = require('./controls_framework');
const { settingsView, providersView, keysTranslatorWhisper, languageAndTalk, started } = require('./controls_setup');
const { voicesView } = require('./controls_voices');

const env = process.env;
const base = env.BASE;
origins.add(base);

// Rows of the table no check can use here, and why.
const notUsedBecause = {
  'account.catalog': 'offered only once the listening model has described account voices, which the test server does not do',
  'streets.label': 'the simulated game names no streets, so there is none to label',
};
// Fields the page reads that no reply of this run can carry, and why.
const unseenBecause = {
  'phone.archived': 'archived chats are those of contacts who died, and nobody dies here',
  'bulk ': 'a bulk run with results needs voices recorded long enough by the game',
  'streets ': 'the simulated game names no streets',
  'clothing ': 'the clothing catalogue is read from the game\'s files, which the simulated game has none of',
};
const unseenAllowed = (read) => Object.keys(unseenBecause).some(k => read.startsWith(k));

// Every view by its fragment, the tabs of a person's page and of the voices page among them.
async function allViews(page) {
  const nav = await page.evaluate(() => Array.from(document.querySelectorAll('nav a')).map(a => '#' + a.dataset.view));
  const person = ['meta', 'voices', 'bios', 'memories', 'traits', 'actions'].map(t => '#npc/00000002000000010000000000001001/' + t);
  return [...nav, ...person, ...['designed', 'clone', 'gemini'].map(t => '#voices:' + t)];
}
async function show(page, hash) {
  const [frag, tab] = hash.split(':');
  if (tab) await page.evaluate((t) => sessionStorage.setItem('cv-voice-tab', JSON.stringify(t)), tab);
  else if (frag === '#voices') await page.evaluate(() => sessionStorage.setItem('cv-voice-tab', JSON.stringify('game')));
  await openView(page, frag);
}

// The layout of every view at widths from 800 to 1600 px, and the settings each view edits.
async function layout(browser, root, shown, rec) {
  const page = await newPage(browser);
  rec.watch(page, [...origins]);
  await page.goto(root + '/#overview');
  await started(page);
  const broken = [], wide = [];
  for (const hash of await allViews(page)) {
    for (const width of [1600, 1400, 1200, 1000, 800]) {
      await page.setViewportSize({ width, height: 900 });
      await show(page, hash);
      const words = await brokenWords(page);
      if (words.length) broken.push(hash + ' at ' + width + ' px: ' + words.slice(0, 4).join(' | '));
      const over = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
      if (over > 0) wide.push(hash + ' at ' + width + ' px: ' + over + ' px');
      if (width === 1400 || width === 800) await shoot(page, hash.replace(/[#/:]/g, '_').replace(/^_/, '') + '-' + width);
    }
    for (const k of await page.evaluate(() => Array.from(document.querySelectorAll('[data-key], [data-setting]')).flatMap(e => (e.dataset.key || e.dataset.setting).split(' ')))) shown.add(k);
  }
  ok('layout: no word of any view is cut by a line break at 800 to 1600 px', broken.length === 0, broken.slice(0, 12).join('; '));
  ok('layout: no view is wider than the window at 800 to 1600 px', wide.length === 0, wide.slice(0, 12).join('; '));
  ok('layout: no request of the page left the table', (await page.evaluate(() => requestDrift)).length === 0);
  await page.close();
}

// Every program this script starts ends with it, whatever happened.
const children = new Set();
process.on('exit', () => { for (const c of children) try { c.kill('SIGKILL'); } catch (e) { /* gone */ } });
function startProgram(dir, runtime) {
  const child = spawn(env.PROGRAM, ['--dir', dir], { env: { ...env, CORVANE_RUNTIME_DIR: runtime }, stdio: ['ignore', 'ignore', 'ignore'] });
  children.add(child);
  const ended = new Promise((r) => child.on('exit', () => { children.delete(child); r(); }));
  return { child, ended };
}

// The program of its own: the model test server for chat and for ElevenLabs, a person it knows who is
// not in any game, a designed voice in its library and a French dictionary.
async function soloProgram() {
  const dir = env.SOLO_DIR, port = await freePort(), model = 'http://127.0.0.1:' + env.MODEL_PORT;
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ port, setup_done: true, ai_on: true, config_version: '2.1.26', tts_engine: 'windows',
    providers: [{ id: 'local', name: 'Local', base_url: model + '/v1', api_key: 'sk-e2e-0123456789', need_key: true, chat: true },
                { id: 'elevenlabs', name: 'ElevenLabs', base_url: model + '/eleven/v1', api_key: 'el-key-0123456789', need_key: true, tts: true },
                { id: 'gemini_tts', name: 'Gemini TTS (Google)', base_url: model + '/v1beta', api_key: '', need_key: true, tts: true }],
    roles: { default: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] }, meta: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] },
             UniversalTranslator: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] } } }, null, 2));
  fs.mkdirSync(path.join(dir, 'saves', 'default'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'saves', 'default', 'npcs.json'), JSON.stringify({ 'cv-0042': { key: 'cv-0042', cv_id: 'cv-0042', name: 'Marisol', male: false,
    persistent: true, game_voice: 439624331, quick_bio: { occupation: 'Bartender', speech_style: 'Fast, warm, Cuban Spanish mixed in' } } }));
  fs.mkdirSync(path.join(dir, 'voices', 'library'), { recursive: true });
  const wav = path.join(dir, 'voices', 'library', 'e2e-designed-1.wav');
  fs.writeFileSync(wav, toneWav(2));
  fs.writeFileSync(path.join(dir, 'voices', 'designed.json'), JSON.stringify({ assign: {}, voices: [{ provider: 'elevenlabs', voice_id: 'e2e-designed-1',
    prompt: 'a warm bartender', male: false, age: 35, words: [], for: 'Marisol', made: '2026-06-01T10:00:00Z', preview: wav }] }));
  fs.mkdirSync(path.join(dir, 'i18n'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'i18n', 'fr.json'), JSON.stringify({ 'Live Feed': 'Flux en direct' }));
  const root = 'http://127.0.0.1:' + port;
  origins.add(root);
  let prog = startProgram(dir, env.SOLO_RUNTIME);
  const up = () => until(async () => (await api(root, '/api/state')).version, 90000);
  const restart = async () => {
    prog.child.kill('SIGTERM');
    await prog.ended;
    prog = startProgram(dir, env.SOLO_RUNTIME);
    if (!ok('the program of its own starts again', await up())) throw new Error(logTail(path.join(dir, 'logs', 'Corvane.log')));
  };
  if (!ok('the program of its own answers', await up())) throw new Error(logTail(path.join(dir, 'logs', 'Corvane.log')));
  return { root, dir, restart, stop: async () => { prog.child.kill('SIGTERM'); await prog.ended; } };
}

(async () => {
  const html = await (await fetch(base + '/')).text();
  const { requests: rows, elsewhere } = readTables(html);
  const rec = new Recorder(rows);
  const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
  const pages = [];
  const open = async (root, hash) => {
    const page = await newPage(browser);
    rec.watch(page, [...origins]);
    pages.push(page);
    await page.goto(root + '/' + hash);
    await started(page);
    return page;
  };
  const shown = new Set();
  let solo;
  try {
    const t = { base, rows, rec, port: env.MODEL_PORT, prog: env.PROG_DIR };
    const page = await open(base, '#overview');
    for (const step of [monitorViews, peopleView, personPage, phoneView, packagesView, memoryView, knowledgeExtras, visionView,
                        actionsView, pluginsView, triggersView, promptsView, assetsAndScripts, clearPeople]) {
      try { await step(page, t); } catch (e) { ok(step.name + ' ran to its end', false, e.stack); }
    }
    await layout(browser, base, shown, rec);

    solo = await soloProgram();
    const s = { ...t, root: solo.root, dir: solo.dir, restart: solo.restart, modelPort: env.MODEL_PORT };
    const spage = await open(solo.root, '#overview');
    for (const step of [settingsView, providersView, keysTranslatorWhisper, voicesView, languageAndTalk]) {
      try { await step(spage, s); } catch (e) { ok(step.name + ' ran to its end', false, e.stack); }
    }
    await api(solo.root, '/api/setup', { done: false });
    await spage.evaluate(() => { location.hash = '#overview'; });
    await spage.reload();
    await started(spage);
    await spage.getByRole('button', { name: 'Skip' }).dispatchEvent('click');
    ok('setup: "Skip" finishes the set-up', await until(async () => (await api(solo.root, '/api/setup')).done === true));

    // The table against what was seen: every row used, every field it names sent and read as it says.
    const unused = rows.filter(r => !rec.used.has(r.id) && !notUsedBecause[r.id]).map(r => r.id);
    ok('every request of the table was sent by some control', unused.length === 0, unused.join(', '));
    ok('every request went out and came back as the table says', rec.problems.length === 0, [...new Set(rec.problems)].slice(0, 12).join('; '));
    const unseen = rec.unseen().filter(r => !unseenAllowed(r));
    ok('every field the page reads was in some reply', unseen.length === 0, unseen.slice(0, 20).join(', '));
    const settings = Object.keys(await api(solo.root, '/api/settings'));
    const nowhere = settings.filter(k => !shown.has(k) && !(k in elsewhere));
    ok('every setting has a field on some view, or the page says why not', nowhere.length === 0, nowhere.join(', '));
    const both = Object.keys(elsewhere).filter(k => shown.has(k));
    ok('and no setting said to be elsewhere has a field after all', both.length === 0, both.join(', '));
    const drift = [];
    for (const p of pages) if (!p.isClosed()) drift.push(...await p.evaluate(() => requestDrift));
    ok('no control sent a request or a field outside the table', drift.length === 0, drift.slice(0, 8).join('; '));
  } catch (e) {
    ok('the checks ran to the end', false, e.stack);
  } finally {
    ok('no request left the program\'s origin', offOrigin.length === 0, offOrigin.slice(0, 5).join(' '));
    ok('no script error and no alert on the page', pageErrors.length === 0, pageErrors.slice(0, 5).join('; '));
    await browser.close();
    if (solo) await solo.stop();
  }
  console.log('dashboard controls: ' + failed() + ' failed');
  process.exit(failed() ? 1 : 0);
})();
