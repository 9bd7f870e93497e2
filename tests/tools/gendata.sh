#!/usr/bin/env bash
# Makes a small clinic with tessaly-gendata and checks that every table got its rows.
# Usage: gendata.sh TESSALY-GENDATA
set -euo pipefail
gendata=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gendata" "$work/clinic.dll" 20 40 10
counts=$(sqlcipher "$work/clinic.dll" "PRAGMA key='rxbwq71&%*?+='; select count(*) from 患者信息; select count(*) from 诊断表; select count(*) from 诊断图;" | tr '\n' ' ')
[ "$counts" = "ok 20 40 10 " ] || [ "$counts" = "20 40 10 " ] || { echo "gendata: rows are $counts, not 20 40 10" >&2; exit 1; }
echo "gendata: made 20 patients, 40 visits, 10 pictures without a display"
