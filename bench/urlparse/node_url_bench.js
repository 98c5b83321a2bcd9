// The JavaScript runtime's URL parser over the same list as urlparse_bench:
// each line is "input<TAB>base" (base empty for an absolute URL). Writes the
// href of every line (or "(failure)") to OUT, then prints the mean
// nanoseconds per URL of parsing and reading href, over rounds that take at
// least SECONDS.
// usage: node node_url_bench.js LIST OUT SECONDS
'use strict';
const fs = require('fs');
const [listFile, outFile, seconds] = process.argv.slice(2);
const cases = fs.readFileSync(listFile, 'utf8').split('\n').filter((l) => l.length > 0)
  .map((l) => { const tab = l.indexOf('\t'); return [l.slice(0, tab), l.slice(tab + 1)]; });

function parse(input, base) {
  return base ? new URL(input, base) : new URL(input);
}

function pass() {
  let total = 0;
  for (const [input, base] of cases) {
    try { total += parse(input, base).href.length; } catch (e) { total += 1; }
  }
  return total;
}

const hrefs = cases.map(([input, base]) => {
  try { return parse(input, base).href; } catch (e) { return '(failure)'; }
});
fs.writeFileSync(outFile, hrefs.join('\n') + '\n');

let sink = 0;
for (let i = 0; i < 30; ++i) sink += pass();  // warm up the compiler
const limit = BigInt(Math.round(Number(seconds) * 1e9));
const start = process.hrtime.bigint();
let rounds = 0;
let elapsed = 0n;
do {
  sink += pass();
  ++rounds;
  elapsed = process.hrtime.bigint() - start;
} while (elapsed < limit);
if (sink === 42) console.error('');  // keeps the work observable
console.log((Number(elapsed) / rounds / cases.length).toFixed(1));
