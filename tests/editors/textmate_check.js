// SPDX-License-Identifier: Zlib
// The TextMate grammar under the tokeniser its format comes from, on every
// example and on the scanner's corner cases, against where the compiler
// itself finds each keyword, number, name, animation name and stray
// character (the output of `places`).
//
//   node textmate_check.js GRAMMAR PLACES_OUTPUT FIXTURES_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const oniguruma = require('vscode-oniguruma');
const textmate = require('vscode-textmate');

const [grammarPath, placesPath, fixtures] = process.argv.slice(2);
let failures = 0;
let checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) {
    failures++;
    console.log('FAIL: ' + what);
  }
}

// Each character of a file with the scopes the grammar gives it, by line
// and byte column (the compiler counts bytes; JavaScript, UTF-16 units).
function tokenise(grammar, bytes) {
  const lines = [];
  let stack = textmate.INITIAL;
  for (const raw of bytes.toString('latin1').split('\n')) {
    const text = Buffer.from(raw, 'latin1').toString('utf8');
    const r = grammar.tokenizeLine(text, stack);
    stack = r.ruleStack;
    const byColumn = [null];  // column 1 is index 1
    let unit = 0;
    for (const ch of text) {
      const token = r.tokens.find(t => t.startIndex <= unit && unit < t.endIndex);
      const scopes = token ? token.scopes : ['source.quorvel'];
      for (let b = 0; b < Buffer.byteLength(ch); b++)
        byColumn.push({ ch, scopes });
      unit += ch.length;
    }
    lines.push({ text, byColumn, tokens: r.tokens });
  }
  return lines;
}

function has(scopes, prefix) { return scopes.some(s => s === prefix || s.startsWith(prefix + '.')); }
function kindOf(scopes) {
  if (has(scopes, 'comment.line.double-slash')) return 'comment';
  if (has(scopes, 'string.quoted.double')) return 'string';
  if (has(scopes, 'keyword.other.statement')) return 'keyword';
  if (has(scopes, 'constant.numeric.integer')) return 'number';
  if (has(scopes, 'entity.name.symbol')) return 'name';
  if (has(scopes, 'invalid.illegal.stray')) return 'stray';
  if (has(scopes, 'constant.character.escape.line-continuation')) return 'continuation';
  if (has(scopes, 'variable.other')) return 'identifier';
  return 'none';
}
function roleOf(scopes) {
  for (const s of scopes) {
    const m = /^constant\.numeric\.integer\.(\w+)\.quorvel$/.exec(s);
    if (m) return m[1];
  }
  return null;
}

// places: "statement KW ROLE...", then per file "file PATH" and its things.
function readPlaces(text) {
  const statements = [];
  const files = [];
  for (const line of text.split('\n').filter(Boolean)) {
    const w = line.split(' ');
    if (w[0] === 'statement') statements.push({ keyword: w[1], roles: w.slice(2) });
    else if (w[0] === 'file') files.push({ path: w.slice(1).join(' '), things: [], stop: null });
    else if (w[0] === 'stop') files[files.length - 1].stop = { line: +w[1], column: +w[2] };
    else files[files.length - 1].things.push({ kind: w[0], line: +w[1], column: +w[2], length: +(w[3] || 1),
                                                role: w[4] });
  }
  return { statements, files };
}

// Where the compiler finds a thing, the grammar colours that thing; and
// before the point where the compiler stops reading, what the grammar
// colours as a keyword, a number, a name or a stray character is one.
function checkFile(grammar, file) {
  const lines = tokenise(grammar, fs.readFileSync(file.path));
  const name = path.basename(file.path);
  const claimed = new Map();
  let keyword = null;
  for (const t of file.things) {
    if (t.kind === 'keyword') keyword = t;
    for (let c = t.column; c < t.column + t.length; c++) {
      const at = lines[t.line - 1].byColumn[c];
      const where = `${name}:${t.line}:${c}`;
      claimed.set(`${t.line}:${c}`, t.kind);
      const kind = at && (t.kind === 'label' && has(at.scopes, 'entity.name.label') ? 'label' : kindOf(at.scopes));
      check(kind === t.kind,
            `${where}: the compiler reads a ${t.kind}, the grammar gives ${at && at.scopes.join(' ')}`);
      if (t.kind === 'number' && at) {
        // Roles come from a statement written plainly on one line: an
        // argument on a later line, or after a stray character, is a plain
        // number.
        const role = roleOf(at.scopes);
        const plain = t.line === keyword.line &&
          /^[ \t0-9-]*$/.test(lines[t.line - 1].byColumn.slice(keyword.column + keyword.length, t.column)
            .map(b => b.ch).join(''));
        check(role === t.role || (role === null && !plain),
              `${where}: a number in the role ${t.role}, the grammar gives ${at.scopes.join(' ')}`);
      }
    }
  }
  const before = (l, c) => !file.stop || l < file.stop.line || (l === file.stop.line && c < file.stop.column);
  lines.forEach((line, i) => {
    line.byColumn.forEach((at, c) => {
      if (!at || !before(i + 1, c)) return;
      const kind = has(at.scopes, 'entity.name.label') ? 'label' : kindOf(at.scopes);
      if (['keyword', 'number', 'name', 'stray', 'label'].includes(kind))
        check(claimed.get(`${i + 1}:${c}`) === kind,
              `${name}:${i + 1}:${c}: the grammar gives a ${kind} (${at.ch}) where the compiler reads none`);
    });
  });
  return lines;
}

// Lines as an author writes them, token by token: text and scope kind
// (role or name where it has one).
function tokensOf(lines, lineNo) {
  const line = lines[lineNo - 1];
  return line.tokens
    .map(t => {
      const text = line.text.slice(t.startIndex, t.endIndex);
      const kind = kindOf(t.scopes);
      const detail = roleOf(t.scopes) || (t.scopes.some(s => s.startsWith('entity.name.label')) ? 'label' : null);
      return detail ? `${text}=${kind}:${detail}` : `${text}=${kind}`;
    })
    .filter(s => !/^\s+=none$/.test(s));
}

async function main() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: p => new oniguruma.OnigScanner(p),
      createOnigString: s => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.quorvel');
  const places = readPlaces(fs.readFileSync(placesPath, 'utf8'));

  const byName = {};
  for (const file of places.files) byName[path.basename(file.path)] = checkFile(grammar, file);

  // Every statement of the language, its arguments in their roles.
  for (const s of places.statements) {
    const args = s.roles.map((_, i) => String(i + 1));
    const text = [s.keyword, ...(s.keyword === 'Symbol' ? ['hero'] : args)].join(' ');
    const got = tokensOf(tokenise(grammar, Buffer.from(text + '\n')), 1);
    const want = [`${s.keyword}=keyword`, ...(s.keyword === 'Symbol' ? ['hero=name']
                                             : s.roles.map((r, i) => `${i + 1}=number:${r}`))];
    check(JSON.stringify(got) === JSON.stringify(want), `statement ${s.keyword}: ${got} (want ${want})`);
  }

  const rejected = tokenise(grammar, fs.readFileSync(path.join(fixtures, 'rejected.a')));
  const cases = [
    [byName['bat.a'], 'Symbol bat', ['Symbol=keyword', 'bat=name', '//=comment', ' the array is bat_set=comment']],
    [byName['tricky.a'], 13, ['Frame=keyword', '0=number:index', '4=number:delay', 'Frame=keyword', '1=number:index',
                              '4=number:delay', '1=number:index']],
    [byName['bat.a'], 'Frame 1 4 1 ', ['Frame=keyword', '1=number:index', '4=number:delay', '1=number:index', '//=comment',
                           ' picture 1, drawn at position 1=comment']],
    [byName['bat.a'], 'Position 0 -8 -8 ', ['Position=keyword', '0=number:index', '-8=number:coordinate', '-8=number:coordinate',
                          '//=comment', " the picture's top-left corner from the origin=comment"]],
    [byName['tricky.a'], 9, ['BoundingBox=keyword', '0=number:index', '-3=number:coordinate', '3=number:coordinate',
                             '8=number:size', '8=number:size']],
    [byName['walker.a'], 'Animation 0 ', ['Animation=keyword', '0=number:index', '//=comment', ' =comment',
                              'stand=comment:label']],
    [byName['tricky.a'], 2, ['//=comment',
                             ' the compiler reads. A comment may hold anything: Frame 1 2, "quotes", é.=comment']],
    [byName['tricky.a'], 8, ['Position=keyword', '1=number:index', '1=number:coordinate', ',=stray',
                             '2=number', '//=comment', ' a comma belongs to no token=comment']],
    [byName['tricky.a'], 10, ['BoundingBox=keyword', '1=number:index', '-3=number:coordinate', '\\=continuation']],
    [byName['tricky.a'], 14, ['Frame=keyword', '2=number:index', '4=number:delay', '0=number:index',
                              '1=number:index', ';=stray', '#=stray', '\f=stray', 'three=identifier', 'stray=identifier',
                              'characters=identifier']],
    [byName['tricky.a'], 15, ['Frame=keyword', '3=number:index', '4=number:delay', 'é=stray', '//=comment',
                              ' a letter outside ASCII is no letter here=comment']],
    [byName['tricky.a'], 16, ['Frame=keyword', '4=number:index', '-=stray', '-5=number', '//=comment',
                              ' a minus before a minus: stray, then a number=comment']],
    [rejected, 1, ['Frames=identifier', '1=number', '"=string', 'two=string']],
    [rejected, 2, ['lines=string', '"=string', '0=number', 'x10=identifier']],
    [rejected, 3, ['"=string', 'ab=string', '""=string', 'cd=identifier', '"=string', ' Frame=string']],
  ];
  for (const [lines, at, want] of cases) {
    // A line of an example is found by how it begins.
    const lineNo = typeof at === 'number' ? at : lines.findIndex(l => l.text.startsWith(at)) + 1;
    check(lineNo > 0, `no line begins with "${at}"`);
    if (lineNo === 0) continue;
    const got = tokensOf(lines, lineNo);
    check(JSON.stringify(got) === JSON.stringify(want),
          `line ${lineNo} "${lines[lineNo - 1].text}":\n  got  ${JSON.stringify(got)}\n  want ${JSON.stringify(want)}`);
  }

  const things = places.files.reduce((n, f) => n + f.things.length, 0);
  console.log(`textmate: ${places.files.length} files, ${things} places of the compiler, ${checks} checks, ` +
              `${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch(e => {
  console.log('FAIL: ' + (e && e.stack || e));
  process.exit(1);
});
