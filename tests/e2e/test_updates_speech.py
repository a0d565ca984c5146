"""What Orca says when the Preferences dialog and the update dialog open by
keys: each dialog by its title, then what it is and the texts at its top,
then the control that holds the focus."""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import E2ETestCase, main  # noqa: E402
from orca_session import OrcaDesktop  # noqa: E402
from test_updates import ReleasesServer  # noqa: E402


class UpdatesSpeechTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = OrcaDesktop().start()

    def start_program(self, config):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(config, f)
        local_data = tempfile.mkdtemp(prefix="localdata-", dir=self.session.tmp)
        program = self.start(appdata=appdata, extra_env={"LOCALAPPDATA": local_data})
        program.find("frame", "Tovrelle", timeout=30)
        add = program.find("push button", "Add files", timeout=30)
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: add.getState().contains(focused), 30, "focus on Add files")
        self.session.settle()
        return program

    def heard_in_order(self, mark, texts, timeout=60):
        return self.session.wait_heard_in_order(mark[0], texts, timeout)

    def test_preferences_is_read_by_its_name_then_its_first_control(self):
        program = self.start_program({"check_updates_on_startup": False})
        mark = self.session.mark()
        self.session.key("ctrl+comma")
        # The title first, then what the window is (said after the role, never "dialog dialog").
        heard = self.heard_in_order(mark, ["Preferences dialog Preferences dialog", "Application language"])
        self.assertFalse([u for u in heard if "dialog dialog" in u], heard)
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")

    def test_the_update_dialog_is_read_by_its_name_then_its_notes(self):
        server = ReleasesServer()
        self.addCleanup(server.stop)
        server.publish("99.0.0", "First line of the notes")
        program = self.start_program({"check_updates_on_startup": False,
                                      "update_api_url": server.url("/repos/releases")})
        mark = self.session.mark()
        self.session.key("alt+h")
        program.find("menu item", "Check for Updates...", timeout=10)
        self.session.key("u")
        # The news and the versions at the top, which the focus never
        # reaches, are read with the title, before the notes.
        self.heard_in_order(mark, ["Update Available dialog A new version of Tovrelle is available",
                                   "Available version: 99.0.0", "Published:", "Release Notes"])
        self.session.key("Escape")
        program.wait_for(lambda: not program.find_all("dialog"), timeout=20, message="the dialog closed")


if __name__ == "__main__":
    main()
