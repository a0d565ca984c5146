#!/usr/bin/env bash
# Fails when a message id shown by the program has no French translation,
# or when the catalogue does not compile.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
po="$top/locales/fr/LC_MESSAGES/base.po"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

msgfmt --check-format -o /dev/null "$po"
find "$top/src" -name '*.cpp' -o -name '*.h' | sort > "$work/files"
xgettext --language=C++ --from-code=UTF-8 --no-location --sort-output \
  --keyword=tr --keyword=trf --keyword=_translate --keyword=_translatef --keyword=N_ \
  --files-from="$work/files" -o "$work/messages.pot"
msgcmp "$po" "$work/messages.pot"
echo "catalogue: every message id is translated"
