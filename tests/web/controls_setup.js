// The views that set the program up, against a program of its own that the checks stop and start again:
// settings (an untouched save, saves that survive a restart, a save that fails), roles and providers,
// keys, the translator, Whisper, the language and a line for someone the game does not show.
'use strict';
const fs = require('fs');
const path = require('path');
const { api, openView } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until } = require('./controls_kit');

async function started(page) { await until(() => page.evaluate(() => document.body.dataset.started === '1'), 30000); }

async function settingsView(page, t) {
  const { root, dir, restart, rows } = t;
  const file = path.join(dir, 'config.json');
  // Saved with nothing touched: the file stays as it was, byte for byte. The plug-ins add the switches of
  // their actions to the configuration a second after the start; the file is read once it holds a switch
  // for every action the program has.
  await until(async () => { const have = JSON.parse(fs.readFileSync(file, 'utf8')).actions || {};
    const actions = (await api(root, '/api/fw/actions')).actions || [];
    return actions.some(a => a.source.startsWith('plugin:')) && actions.every(a => a.name in have); }, 30000);
  await openView(page, '#settings');
  const before = fs.readFileSync(file);
  let untouched;
  await redrawn(page, async () => { untouched = await sent(page, rows, 'settings.save', () => page.getByRole('button', { name: 'Save', exact: true }).last().dispatchEvent('click')); });
  ok('settings: Save with nothing touched is accepted', untouched.status === 200 && !!await toast(page, 'Settings saved'));
  const after = fs.readFileSync(file);
  ok('settings: and leaves config.json byte for byte as it was', before.equals(after), firstDifference(before, after));

  // A switch, a number, a text, the catalogue, a world event and a weight changed and saved.
  const s = await api(root, '/api/settings');
  const line = s.paired_anims.split('\n').find(l => l.includes('|'));
  const extra = line.replace(/^[^|]+/, 'e2e_handshake ');
  await setBox(page, 'input[data-key="stealth"]', !s.stealth);
  await page.fill('input[data-key="nearby_radius"]', '21.5');
  await page.fill('input[data-key="default_tone"]', 'calm');
  await page.fill('textarea[data-key="paired_anims"]', s.paired_anims.replace(/\s+$/, '') + '\n' + extra);
  const event = await page.evaluate(() => document.querySelector('[data-world-event]').dataset.worldEvent);
  await setBox(page, 'input[data-world-event="' + event + '"]', false);
  await page.fill('input[data-weight="keyword"]', '0.2');
  await redrawn(page, () => page.getByRole('button', { name: 'Save', exact: true }).last().dispatchEvent('click'));
  const want = (c) => [['stealth', c.stealth === !s.stealth], ['nearby_radius', c.nearby_radius === 21.5], ['default_tone', c.default_tone === 'calm'],
    ['paired_anims', c.paired_anims.includes(extra)], ['world_events_off', (c.world_events_off || []).includes(event)], ['mem_weights', c.mem_weights.keyword === 0.2]]
    .filter(([, good]) => !good).map(([k]) => k + ' ' + JSON.stringify(c[k]).slice(0, 80));
  const wrong = want(JSON.parse(fs.readFileSync(file, 'utf8')));
  ok('settings: the changed fields are in config.json', wrong.length === 0, wrong.join('; '));
  await restart();
  await page.reload();
  await started(page);
  await until(() => page.evaluate(() => !!document.querySelector('input[data-key="stealth"]')));
  const shown = await page.evaluate(() => ({ stealth: document.querySelector('input[data-key="stealth"]').checked, nearby_radius: Number(document.querySelector('input[data-key="nearby_radius"]').value),
    default_tone: document.querySelector('input[data-key="default_tone"]').value, paired_anims: document.querySelector('textarea[data-key="paired_anims"]').value,
    world_events_off: Array.from(document.querySelectorAll('[data-world-event]')).filter(e => !e.checked).map(e => e.dataset.worldEvent),
    mem_weights: { keyword: Number(document.querySelector('[data-weight="keyword"]').value) } }));
  const lost = want(shown);
  ok('settings: they survive a restart and show on the page again', lost.length === 0, lost.join('; '));

  // The built-in catalogue merged in (the own row kept), then restored after a confirmation (it goes).
  await redrawn(page, () => press(page, 'Merge in the built-in catalogue'));
  ok('settings: merging in the built-in catalogue keeps the own row', (await api(root, '/api/settings')).paired_anims.includes(extra) && !!await toast(page, 'Built-in catalogue merged in'));
  await redrawn(page, () => press(page, 'Restore the built-in catalogue'));
  const restored = (await api(root, '/api/settings')).paired_anims;
  ok('settings: restoring it replaces the catalogue with the built-in one', !restored.includes('e2e_handshake') && restored.includes(line.split('|')[0].trim())
     && await page.evaluate((r) => document.querySelector('textarea[data-key="paired_anims"]').value === r, restored));
  await redrawn(page, () => page.locator('[data-part="natives"]').getByRole('button', { name: 'Clear' }).dispatchEvent('click'));
  ok('settings: the game functions switched off are cleared', ((await api(root, '/api/settings')).disabled_natives || []).length === 0 && !!await toast(page, 'Cleared'));

  // A configuration that cannot be written: every change says so, and a switch goes back.
  fs.mkdirSync(file + '.tmp');
  try {
    await clearToasts(page);
    await page.getByRole('button', { name: 'Save', exact: true }).last().dispatchEvent('click');
    ok('settings: a save that config.json does not keep shows the server\'s reason, no success', !!await toast(page, 'the settings were not saved') && !await toast(page, 'Settings saved', 300));
    await openView(page, '#npcs');
    const was = await page.evaluate(() => document.querySelector('input[name="dynamic-bios"]').checked);
    await clearToasts(page);
    await setBox(page, 'input[name="dynamic-bios"]', !was);
    ok('npcs: a switch whose save failed shows why and goes back', !!await toast(page, /not saved/)
       && await until(() => page.evaluate((w) => document.querySelector('input[name="dynamic-bios"]').checked === w, was)));
    await clearToasts(page);
    await openView(page, '#triggers');
    await setBox(page, 'input[name="triggers-on"]', false);
    ok('triggers: so does "Triggers on"', !!await toast(page, 'the change was not saved to config.json')
       && await until(() => page.evaluate(() => document.querySelector('input[name="triggers-on"]').checked)));
  } finally { fs.rmdirSync(file + '.tmp'); }
  await api(root, '/api/fw/triggers/toggle', { all: true });
  await api(root, '/api/settings', { dynamic_bios: s.dynamic_bios });
}

// Where two files first differ, for a failure's message.
function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  return i === a.length && i === b.length ? '' : 'at byte ' + i + ': ' + JSON.stringify(a.slice(Math.max(0, i - 40), i + 40).toString()) + ' / ' + JSON.stringify(b.slice(Math.max(0, i - 40), i + 40).toString());
}

async function providersView(page, t) {
  const { root, rows } = t;
  const roles = async () => (await api(root, '/api/providers')).roles;
  await openView(page, '#providers');
  await page.fill('input[name="role-max-default"]', '321');
  await page.locator('[data-models="default"] input[data-temp]').first().fill('0.4');
  await page.locator('#view .card', { hasText: 'Dialogue' }).first().getByRole('button', { name: 'Add model' }).dispatchEvent('click');
  await page.locator('[data-models="default"] input[data-name]').last().fill('e2e-second');
  await redrawn(page, () => press(page, 'Save roles'));
  const role = (await roles()).find(r => r.name === 'default');
  ok('providers: a role\'s models, temperatures and limits are saved', role.max_tokens === 321 && JSON.stringify(role.models) === JSON.stringify([{ name: 'e2e-model', temperature: 0.4 }, { name: 'e2e-second', temperature: 0.7 }]), JSON.stringify(role));
  const tested = await sent(page, rows, 'role.test', () => page.locator('button.role-test').first().dispatchEvent('click'), 60000);
  ok('providers: a role\'s test shows the model\'s answer', tested.status === 200 && !!await toast(page, 'Answer: ' + tested.reply.reply), JSON.stringify(tested.reply));
  await page.locator('#view .card', { hasText: 'Dialogue' }).first().getByRole('button', { name: 'List models' }).dispatchEvent('click');
  ok('providers: "List models" shows the provider\'s models', await until(() => page.evaluate(() => { const d = document.querySelector('#dialog[open]'); return d && d.textContent.startsWith('Models of local'); })));
  await page.evaluate(() => document.querySelector('#dialog').close());
  await page.selectOption('select[name="stt-provider"]', 'whisper_local');
  await redrawn(page, () => page.locator('#view .card', { hasText: 'Speech-to-text' }).getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  ok('providers: the speech-to-text choice is saved', (await api(root, '/api/providers')).stt.provider === 'whisper_local');
  await page.selectOption('select[name="tts-engine"]', 'openai');
  await page.fill('input[name="tts-model"]', 'e2e-tts');
  await redrawn(page, () => page.locator('[data-part="speech-engine"]').getByRole('button', { name: 'Save' }).first().dispatchEvent('click'));
  let tts = (await api(root, '/api/providers')).tts;
  ok('providers: the speech engine with its model is saved', tts.engine === 'openai' && tts.model === 'e2e-tts', JSON.stringify(tts));
  await page.selectOption('select[name="tts-engine"]', 'windows');
  await redrawn(page, () => page.locator('[data-part="speech-engine"]').getByRole('button', { name: 'Save' }).first().dispatchEvent('click'));
  await page.fill('input[name="voice-model-elevenlabs"]', 'eleven_e2e');
  await redrawn(page, () => page.locator('[data-part="voice-provider-elevenlabs"]').getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  ok('providers: the ElevenLabs model is saved', (await api(root, '/api/providers')).tts.elevenlabs_model === 'eleven_e2e');
  const spoke = await sent(page, rows, 'voice.provider.test', () => page.locator('[data-part="voice-provider-elevenlabs"]').getByRole('button', { name: 'Test' }).dispatchEvent('click'), 60000);
  ok('providers: ElevenLabs speaks its test line, through the test server', spoke.status === 200 && spoke.reply.seconds > 0 && !!await toast(page, 'ElevenLabs spoke'), JSON.stringify(spoke.reply));
  const played = await sent(page, rows, 'voices.test', () => press(page, 'Test a voice'), 60000);
  ok('providers: "Test a voice" plays the engine\'s line', played.status === 200 && played.reply.seconds > 0 && !!await toast(page, 'Played'));

  // The local engines: their settings saved; their installs, which download from the release hosts, are
  // stood in for by the refusal the routes give while another install runs.
  await page.fill('input[name="pocket-threads"]', '3');
  await redrawn(page, () => page.locator('[data-part="pockettts"]').getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  ok('providers: Pocket-TTS settings are saved', (await api(root, '/api/settings')).pockettts_threads === 3);
  await page.fill('input[name="qwen-language"]', 'German');
  await redrawn(page, () => page.locator('[data-part="qwen3tts"]').getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  ok('providers: Qwen3-TTS settings are saved', (await api(root, '/api/settings')).qwen3tts_language === 'German');
  for (const [partSel, label, id] of [['pockettts', 'Restart', 'pocket.restart'], ['qwen3tts', 'Restart', 'qwen.restart']]) {
    const r = await sent(page, rows, id, () => page.locator('[data-part="' + partSel + '"]').getByRole('button', { name: label }).dispatchEvent('click'));
    ok('providers: ' + partSel + ' "Restart" is answered with its state', r.status === 200 && typeof r.reply.installed === 'boolean');
  }
  for (const [partSel, label, id, pattern] of [['piper', 'Install Piper', 'piper.install', '**/api/fw/piper/install'],
    ['pockettts', 'Install Pocket-TTS', 'pocket.install', '**/api/fw/pockettts/install'], ['qwen3tts', 'Install Qwen3-TTS', 'qwen.install', '**/api/fw/qwen3tts/install']]) {
    t.rec.standIns.add(id);
    await page.route(pattern, (r) => r.fulfill({ status: 409, contentType: 'application/json', body: '{"error":"already installing"}' }));
    await clearToasts(page);
    const r = await sent(page, rows, id, () => page.locator('[data-part="' + partSel + '"]').getByRole('button', { name: label }).dispatchEvent('click'));
    ok('providers: "' + label + '" asks its route and shows its answer (the download stood in for)', r.status === 409 && !!await toast(page, 'already installing'));
    await page.unroute(pattern);
  }

  // The model tiers and the reset change many roles: each asks first.
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); });
  const tier = page.locator('[data-part="tiers"] button').first();
  const applied = await sent(page, rows, 'tiers.apply', () => tier.dispatchEvent('click'));
  ok('providers: a model tier asks before it changes the roles, then says what changed', asked.startsWith('Set every') && applied.status === 200
     && !!await toast(page, applied.reply.note || ('Changed ' + applied.reply.changed + ' roles')), asked + ' ' + JSON.stringify(applied.reply));
  asked = '';
  page.once('dialog', (d) => { asked = d.message(); });
  await redrawn(page, () => press(page, 'Reset to defaults'));
  const reset = await roles();
  ok('providers: "Reset to defaults" asks first, then every role is its default', asked.includes('every role') && reset.every(r => r.provider === r.default.provider
     && JSON.stringify(r.models) === JSON.stringify(r.default.models)), asked);
  await api(root, '/api/roles', { roles: { default: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] }, meta: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] } } });
}

async function keysTranslatorWhisper(page, t) {
  const { root, rows } = t;
  await openView(page, '#keys');
  await page.fill('input[name="url-local"]', 'http://127.0.0.1:' + t.modelPort + '/v1/');
  const localRow = page.locator('#view tr:has(input[name="url-local"])');
  await redrawn(page, () => localRow.getByRole('button', { name: 'Save' }).dispatchEvent('click'));
  const local = (await api(root, '/api/providers')).providers.find(p => p.id === 'local');
  ok('keys: a provider\'s base URL is saved, its key kept behind the mask', local.base_url === 'http://127.0.0.1:' + t.modelPort + '/v1/' && local.api_key === '\u2022\u2022\u2022\u20226789', JSON.stringify(local));
  const tested = await sent(page, rows, 'provider.test', () => page.locator('#view tr:has(input[name="url-local"])').getByRole('button', { name: 'Test' }).dispatchEvent('click'), 60000);
  ok('keys: "Test" shows the provider\'s answer', tested.status === 200 && !!await toast(page, 'Answer: ' + tested.reply.reply));

  await openView(page, '#translator');
  await setBox(page, 'input[name="tr-on"]', true);
  await page.fill('textarea[name="tr-extra"]', 'Keep it short.');
  await page.fill('input[name="tr-model"]', 'e2e-model');
  await redrawn(page, () => press(page, 'Save'));
  const tr = await api(root, '/api/translator');
  ok('translator: its settings are saved', tr.on === true && tr.extra === 'Keep it short.' && tr.model === 'e2e-model', JSON.stringify(tr));
  await page.fill('input[name="tr-text"]', 'Hello there.');
  const tried = await sent(page, rows, 'translator.test', () => press(page, 'Try'), 60000);
  ok('translator: "Try" shows the line as the person would say it', tried.status === 200 && await until(() => page.evaluate((o) => (document.querySelector('.translator-out') || {}).textContent === o, tried.reply.out)), JSON.stringify(tried.reply));
  await page.evaluate(() => document.querySelector('#dialog').close());

  await openView(page, '#whisper');
  const stt = async () => (await api(root, '/api/providers')).stt.provider;
  await redrawn(page, () => setBox(page, 'input[name="whisper-in-use"]', false));
  ok('whisper: unticking "Use it for speech-to-text" turns speech-to-text off', (await stt()) === '');
  await page.reload();
  await started(page);
  ok('whisper: and stays unticked after a reload', await until(() => page.evaluate(() => document.querySelector('input[name="whisper-in-use"]') && !document.querySelector('input[name="whisper-in-use"]').checked)));
  await redrawn(page, () => setBox(page, 'input[name="whisper-in-use"]', true));
  ok('whisper: ticking it makes the local recogniser the provider', (await stt()) === 'whisper_local');
  const hints = (await api(root, '/api/settings')).stt_name_hints_local;
  await setBox(page, 'input[name="hints-local"]', !hints);
  ok('whisper: the name hints switch is saved', await until(async () => (await api(root, '/api/settings')).stt_name_hints_local === !hints));
  const start = await sent(page, rows, 'whisper.start', () => press(page, 'Start'));
  ok('whisper: "Start" without an installed recogniser shows the server\'s reason', start.status !== 200 && !!await toast(page, start.reply.error), JSON.stringify(start.reply));
  const stop = await sent(page, rows, 'whisper.stop', () => press(page, 'Stop'));
  ok('whisper: "Stop" stops it and keeps it from starting by itself', stop.status === 200 && (await api(root, '/api/settings')).whisper_auto_start === false);
  t.rec.standIns.add('whisper.install');
  await page.route('**/api/fw/whisper/install', (r) => r.fulfill({ status: 409, contentType: 'application/json', body: '{"error":"already installing"}' }));
  const install = await sent(page, rows, 'whisper.install', () => press(page, 'Install or change'));
  ok('whisper: "Install or change" asks for the model picked (the download stood in for)', install.body.model === (await api(root, '/api/fw/whisper')).selected_model && !!await toast(page, 'already installing'));
  await page.unroute('**/api/fw/whisper/install');
}

// The language: refused where nothing can translate, taken where a dictionary is there.
async function languageAndTalk(page, t) {
  const { root, rows } = t;
  await api(root, '/api/roles', { roles: { meta: { provider: 'openrouter', models: [{ name: 'nobody/none', temperature: 0.7 }] } } });
  await openView(page, '#overview');
  const refused = await sent(page, rows, 'language', () => page.selectOption('select[name="language"]', 'it'));
  ok('overview: a language nothing can translate into is refused with the server\'s reason', refused.status === 409 && !!await toast(page, refused.reply.error)
     && (await api(root, '/api/i18n')).lang === 'en', JSON.stringify(refused.reply));
  await api(root, '/api/roles', { roles: { meta: { provider: 'local', models: [{ name: 'e2e-model', temperature: 0.7 }] } } });
  const [, taken] = await Promise.all([page.waitForNavigation(), sent(page, rows, 'language', () => page.selectOption('select[name="language"]', 'fr'))]);
  await started(page);
  ok('overview: a language with a dictionary is taken and the page comes back in it', taken.status === 200 && (await api(root, '/api/i18n')).lang === 'fr'
     && await until(() => page.evaluate(() => Array.from(document.querySelectorAll('nav a span')).some(s => s.textContent === 'Flux en direct'))));
  const asked = await sent(page, rows, 'i18n.translate', () => page.clock.runFor(1000));
  ok('overview: and the texts its dictionary lacks are asked for', asked.body.strings.length > 0 && asked.status === 200);
  await api(root, '/api/language', { code: 'en' });
  await page.reload();
  await started(page);

  // A line for a person the game does not show: the server's reason, not "Said".
  await openView(page, '#npc/cv-0042/meta');
  await page.fill('input[name="say"]', 'Are you there?');
  const said = await sent(page, rows, 'talk', () => press(page, 'Say'));
  ok('person: "Say" with the game away shows the server\'s reason', said.status === 409 && !!await toast(page, said.reply.error) && !await toast(page, 'Said to', 300), JSON.stringify(said.reply));
  await openView(page, '#log');
  ok('log: the program\'s log lines are shown', await page.evaluate(() => document.querySelector('#log-lines').textContent.includes('dashboard: http://localhost:')));
}

module.exports = { settingsView, providersView, keysTranslatorWhisper, languageAndTalk, started };
