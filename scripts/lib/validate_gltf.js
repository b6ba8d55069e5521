// Validates glTF files with the Khronos validator: node validate_gltf.js
// <validator module folder> <file>... Prints one line per message (severity,
// code, pointer, text) and a summary per file; exits 1 when any file has an
// error. External resources (a .gltf's .bin and images) are read from the
// file's folder.
'use strict';
const fs = require('fs');
const path = require('path');

const validator = require(path.join(process.argv[2], 'gltf-validator'));
const files = process.argv.slice(3);
const severities = ['error', 'warning', 'info', 'hint'];

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (err, data) =>
          err ? reject(err.toString()) : resolve(new Uint8Array(data)));
      }),
  });
  // One line per kind of message: its count and its first occurrence.
  const kinds = new Map();
  for (const m of report.issues.messages) {
    const kind = kinds.get(m.code);
    if (kind) kind.count += 1;
    else kinds.set(m.code, {count: 1, first: m});
  }
  for (const [code, {count, first}] of kinds)
    console.log(`${file}: ${severities[first.severity]} ${code} x${count}, first ${first.pointer || ''}: ${first.message}`);
  const i = report.issues;
  console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
  return i.numErrors;
}

(async () => {
  let errors = 0;
  for (const file of files) errors += await validate(file);
  process.exit(errors > 0 ? 1 : 0);
})();
