#!/usr/bin/env node
// Runs the Khronos glTF validator over .glb files and prints one JSON line
// per file: {"file", "errors", "warnings", "infos", "hints", "messages": [...]}.
// Exit status: 0 when no file has an error, 1 when one has, 2 when a file
// cannot be read. Usage: node validate.js FILE.glb [FILE.glb ...]
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const severities = ['error', 'warning', 'info', 'hint'];

async function check(file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    writeTimestamp: false,
  });
  const issues = report.issues;
  return {
    file,
    validator: report.validatorVersion,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: issues.messages.map((m) => ({
      severity: severities[m.severity] ?? String(m.severity),
      code: m.code,
      message: m.message,
      pointer: m.pointer,
    })),
  };
}

async function main(files) {
  let status = 0;
  for (const file of files) {
    try {
      const result = await check(file);
      console.log(JSON.stringify(result));
      if (result.errors > 0) status = Math.max(status, 1);
    } catch (e) {
      console.log(JSON.stringify({ file, fatal: String(e) }));
      status = 2;
    }
  }
  return status;
}

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: node validate.js FILE.glb [FILE.glb ...]');
  process.exit(2);
}
main(files).then((status) => { process.exitCode = status; });
