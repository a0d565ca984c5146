#!/usr/bin/env python3
"""The layering check itself: it fails on an include or a link outside its
map and on a cycle, and passes a tree that keeps to the map."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE / 'check_layering.py'
sys.path.insert(0, str(HERE))
import check_layering  # noqa: E402


def write(top: pathlib.Path, relative: str, text: str) -> None:
    path = top / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding='utf-8')


def run_check(top: pathlib.Path, *extra: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), str(top), *extra],
                          capture_output=True, text=True, check=False)


class LayeringCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.top = pathlib.Path(self.folder.name)
        # A tree that keeps to the map: media reads cue sheets, cue uses base.
        write(self.top, 'src/core/base/text.h', '#pragma once\n')
        write(self.top, 'src/core/cue/cue.h', '#pragma once\n#include "core/base/text.h"\n')
        write(self.top, 'src/core/media/probe.h', '#pragma once\n#include "core/cue/cue.h"\n')
        write(self.top, 'src/ui/main_window/window.cpp', '#include "core/media/probe.h"\n#include <wx/frame.h>\n')

    def tearDown(self):
        self.folder.cleanup()

    def assert_fails_with(self, relative: str, text: str, message: str) -> subprocess.CompletedProcess:
        """Adds `text` at `relative` to the tree; the check must then fail and say `message`."""
        write(self.top, relative, text)
        result = run_check(self.top)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(message, result.stdout)
        return result

    def test_a_tree_that_keeps_to_the_map_passes_and_prints_the_graph(self):
        result = run_check(self.top)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn('core/media', result.stdout)
        self.assertRegex(result.stdout, r'core/cue\s+-> core/base, platform')
        self.assertRegex(result.stdout, r'platform\s+-> \(nothing of the project\)')

    def test_an_include_of_a_folder_outside_the_map_fails_with_its_line(self):
        result = self.assert_fails_with(
            'src/core/cue/cue_merge.cpp', '#include "core/cue/cue.h"\n\n#include "core/media/probe.h"\n',
            'src/core/cue/cue_merge.cpp:3: core/cue may not include core/media '
            '(allowed: core/base, platform): #include "core/media/probe.h"')
        self.assertNotIn('the folders follow these arrows', result.stdout)

    def test_an_include_in_a_comment_is_no_arrow(self):
        write(self.top, 'src/core/cue/notes.h', '// see #include "core/media/probe.h"\n')
        self.assertEqual(run_check(self.top).returncode, 0)

    def test_a_folder_missing_from_the_map_fails(self):
        self.assert_fails_with('src/core/newfolder/thing.cpp', '#include "core/base/text.h"\n',
                               'src/core/newfolder: a source folder the layering map does not name')

    def test_a_library_link_outside_the_map_fails(self):
        links = self.top / 'library_links.txt'
        links.write_text('core/base: platform\ncore/cue: core/base core/media\n', encoding='utf-8')
        commands = self.top / 'compile_commands.json'
        commands.write_text('[]', encoding='utf-8')
        result = run_check(self.top, str(commands), str(links))
        self.assertEqual(result.returncode, 1)
        self.assertIn('CMake: the library of core/cue links core/media, an arrow the map does not have', result.stdout)
        self.assertNotIn('library of core/base', result.stdout)

    def test_window_code_in_a_window_model_fails(self):
        self.assert_fails_with('src/ui/models/list_model.h', '#pragma once\n#include "ui/widgets/text.h"\n',
                               'src/ui/models/list_model.h:2: window-free code includes a window header')

    def test_a_cycle_in_the_map_is_found(self):
        cyclic = {'a': ('b',), 'b': ('c',), 'c': ('a',), 'd': ()}
        self.assertEqual(check_layering.find_cycle(cyclic), ['a', 'b', 'c', 'a'])
        self.assertIn('map: the arrows make a cycle: a -> b -> c -> a', check_layering.check_map(cyclic))
        self.assertIsNone(check_layering.find_cycle(check_layering.FOLDER_MAP))


if __name__ == '__main__':
    unittest.main()
