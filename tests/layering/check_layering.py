#!/usr/bin/env python3
"""Keeps the engine free of window code.

Fails when a file outside src/ui (the engine, the OS pieces, the probe helper)
includes a wxWidgets GUI header or a window header, when engine code turns a
path into text by any way other than the one UTF-8 path helper, when an
engine source is compiled with wxWidgets' include paths or definitions, or
when PortAudio leaks out of the audio output folder: only src/core/audio
(its own library) may include PortAudio, and no other engine code may include
the audio folder, so the engine and its tests link no sound library.

    check_layering.py SOURCE_DIR [COMPILE_COMMANDS_JSON]
"""
import json
import pathlib
import re
import sys

# wx/string.h and friends are not GUI, but the engine has no use for any wx
# header: its texts are UTF-8 std::string.
WX_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]wx/')
UI_INCLUDE = re.compile(r'^\s*#\s*include\s*"ui/')
# path::string() is the ANSI code page on Windows and u8path is deprecated;
# both lose non-ASCII names there.
PATH_TO_TEXT = re.compile(r'\.(?:generic_)?string\(\)|\bu8path\s*\(')
# The one place allowed to do the conversion.
PATH_HELPER = pathlib.PurePosixPath('src/core/base/utf8_path.h')
PATH_HELPER_SOURCE = pathlib.PurePosixPath('src/core/base/utf8_path.cpp')
ENGINE_DIRS = ('src/core', 'src/platform', 'src/probe_worker')
PORTAUDIO_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]portaudio')
AUDIO_INCLUDE = re.compile(r'^\s*#\s*include\s*"core/audio/')
AUDIO_DIR = 'src/core/audio/'


def strip_comments(line: str) -> str:
    return line.split('//', 1)[0]


def source_files(top: pathlib.Path, folder: str):
    base = top / folder
    if not base.is_dir():
        return
    for path in sorted(base.rglob('*')):
        if path.suffix in ('.h', '.cpp', '.in'):
            yield path


def check_sources(top: pathlib.Path) -> list[str]:
    faults = []
    for folder in ENGINE_DIRS:
        for path in source_files(top, folder):
            relative = pathlib.PurePosixPath(path.relative_to(top).as_posix())
            for number, raw in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
                line = strip_comments(raw)
                where = f'{relative}:{number}'
                if WX_INCLUDE.search(line):
                    faults.append(f'{where}: engine code includes a wxWidgets header: {raw.strip()}')
                if UI_INCLUDE.search(line):
                    faults.append(f'{where}: engine code includes a window header: {raw.strip()}')
                in_audio = str(relative).startswith(AUDIO_DIR)
                if PORTAUDIO_INCLUDE.search(line) and not in_audio:
                    faults.append(f'{where}: PortAudio outside the audio output folder: {raw.strip()}')
                if AUDIO_INCLUDE.search(line) and not in_audio:
                    faults.append(f'{where}: engine code depends on the audio output library: {raw.strip()}')
                if (folder != 'src/probe_worker' and relative not in (PATH_HELPER, PATH_HELPER_SOURCE)
                        and PATH_TO_TEXT.search(line)):
                    faults.append(f'{where}: path turned into text without the UTF-8 path helper: {raw.strip()}')
    return faults


def check_compile_commands(top: pathlib.Path, commands_file: pathlib.Path) -> list[str]:
    faults = []
    for entry in json.loads(commands_file.read_text(encoding='utf-8')):
        source = pathlib.Path(entry['file']).resolve()
        try:
            relative = source.relative_to(top.resolve()).as_posix()
        except ValueError:
            continue
        if not relative.startswith(ENGINE_DIRS):
            continue
        command = entry.get('command') or ' '.join(entry.get('arguments', []))
        if re.search(r'wx[-_a-z0-9.]*/|-D__WX|-DWX', command, re.IGNORECASE):
            faults.append(f'{relative}: compiled with wxWidgets include paths or definitions')
    return faults


def main(argv: list[str]) -> int:
    top = pathlib.Path(argv[1])
    faults = check_sources(top)
    if len(argv) > 2:
        faults += check_compile_commands(top, pathlib.Path(argv[2]))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print('layering: the engine includes no window code, converts paths in one place '
          'and leaves PortAudio to the audio output library')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
