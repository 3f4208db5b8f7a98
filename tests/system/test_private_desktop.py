"""The private-desktop launcher (scripts/private_desktop.py): desktops started at the same
instant get a screen each, and an account service whose port is taken says so instead of
leaving the command with another run's service."""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import private_desktop  # noqa: E402

LAUNCHER = os.path.join(ROOT, "scripts", "private_desktop.py")


def screen_answers(env, display):
    probe = subprocess.run(["xdpyinfo", "-display", display], env=env, capture_output=True,
                           text=True, timeout=60)
    return probe.returncode == 0


class Displays(unittest.TestCase):
    def test_desktops_started_together_get_a_screen_each(self):
        tmp = tempfile.mkdtemp(prefix="brelmora-displays-")
        started, errors = [], []

        def start(i):
            try:
                os.makedirs(os.path.join(tmp, str(i)))
                started.append(private_desktop.start_display(dict(os.environ),
                                                             os.path.join(tmp, str(i))))
            except Exception as error:  # noqa: BLE001 - reported below
                errors.append(error)

        threads = [threading.Thread(target=start, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        try:
            self.assertEqual(errors, [])
            displays = [display for _, display in started]
            self.assertEqual(len(set(displays)), len(displays), displays)
            for proc, display in started:
                self.assertIsNone(proc.poll(), f"the server of {display} ended")
                self.assertTrue(screen_answers(dict(os.environ), display), display)
        finally:
            for proc, _ in started:
                private_desktop.stop(proc)
            subprocess.run(["rm", "-rf", tmp], check=False)


class AccountService(unittest.TestCase):
    def test_a_taken_port_is_reported_and_its_holder_left_alone(self):
        with socket.create_server(("127.0.0.1", 0)) as holder:
            port = holder.getsockname()[1]
            with tempfile.TemporaryDirectory() as tmp:
                with self.assertRaisesRegex(private_desktop.DesktopError, "port is taken"):
                    private_desktop.start_account_service(
                        dict(os.environ), port, os.path.join(tmp, "accounts.sqlite"),
                        os.path.join(tmp, "service.log"))
                run = subprocess.run([sys.executable, LAUNCHER, "--account-service", str(port),
                                      "--", "true"], capture_output=True, text=True, timeout=120)
                self.assertNotEqual(run.returncode, 0, "the command ran with another's service")
                self.assertIn("port is taken", run.stderr)

    def test_runs_at_once_each_have_their_own_service_where_a_private_network_is_given(self):
        probe = subprocess.run([sys.executable, "-c",
                                "import sys; sys.path.insert(0, sys.argv[1]); "
                                "import private_desktop as d; "
                                "sys.exit(0 if d.enter_private_network() else 1)",
                                os.path.join(ROOT, "scripts")])
        if probe.returncode != 0:
            self.skipTest("this machine gives no network namespace")
        # Each run signs a fresh address up on "its" service: only a service of its own lets
        # both succeed, as a shared one refuses the second run's copy of the same address.
        script = ("import json, os, sys, urllib.request\n"
                  "body = json.dumps({'email': 'same@example.org', 'password': 'pw-123456',\n"
                  "                   'confirm_password': 'pw-123456'}).encode()\n"
                  "req = urllib.request.Request(os.environ['BRELMORA_ACCOUNT_SERVICE'] +\n"
                  "    '/register.php', data=body, headers={'Content-Type': 'application/json'})\n"
                  "import time; time.sleep(2)\n"
                  "try:\n"
                  "    answer = json.loads(urllib.request.urlopen(req, timeout=60).read())\n"
                  "except urllib.error.HTTPError as e:\n"
                  "    answer = json.loads(e.read() or b'{}')\n"
                  "sys.exit(0 if answer.get('success') else 3)\n")
        runs = [subprocess.Popen([sys.executable, LAUNCHER, "--home", "--account-service", "8787",
                                  "--private-network", "--", sys.executable, "-c", script],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for _ in range(2)]
        for run in runs:
            out, _ = run.communicate(timeout=120)
            self.assertEqual(run.returncode, 0, out)


if __name__ == "__main__":
    unittest.main()
