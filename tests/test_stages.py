"""The test command's stages: a failing one fails the run and stays visible."""

import os
import subprocess
import tempfile
import unittest

STAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stages.sh")


def run(script):
    """Runs SCRIPT (bash) with the stages sourced; its output and status."""
    with tempfile.TemporaryDirectory() as logs:
        prelude = f"set -euo pipefail\nstage_logs={logs}\nstage_failed_last_lines=3\n" \
                  f"source {STAGES}\ntrap stage_table EXIT\n"
        result = subprocess.run(["bash", "-c", prelude + script], capture_output=True, text=True,
                                check=False, timeout=60)
        return result.stdout, result.returncode


def table_row(output, name):
    rows = [line for line in output.splitlines() if line.startswith(name + " ")]
    if len(rows) != 1:
        raise AssertionError(f"no single row for {name!r} in:\n{output}")
    return rows[0]


class StagesTest(unittest.TestCase):
    CASES = {
        # script, the run's status is 0, {stage: outcome starts with}
        "stages here and beside that pass": (
            "stage_beside b bash -c 'echo beside'\nstage a true\nstage_join b\n",
            True, {"a": "passed", "b": "passed, beside"}),
        "a failing stage here ends the run, though its output goes through a pipe": (
            "stage a bash -c 'echo one; exit 3'\nstage never true\n",
            False, {"a": "FAILED (status 3)"}),
        "a failing stage beside fails the run at its join": (
            "stage_beside b bash -c 'exit 4'\nstage a true\nstage_join b\nstage never true\n",
            False, {"a": "passed", "b": "FAILED (status 4), beside"}),
        "a function stage here stops at its first failing command": (
            "half() { echo begun; false; echo never; }\nstage a half\nstage never true\n",
            False, {"a": "FAILED (status 1)"}),
        "a function stage beside stops at its first failing command": (
            "half() { echo begun; false; echo never; }\nstage_beside b half\nstage a true\nstage_join b\n",
            False, {"a": "passed", "b": "FAILED (status 1), beside"}),
        "a stage beside left running is waited for and counted": (
            "stage_beside b bash -c 'sleep 1; exit 5'\nstage a true\n",
            False, {"a": "passed", "b": "FAILED (status 5), beside"}),
    }

    def test_outcomes(self):
        for case, (script, passes, outcomes) in self.CASES.items():
            with self.subTest(case):
                output, status = run(script)
                self.assertEqual(status == 0, passes, output)
                for name, outcome in outcomes.items():
                    self.assertIn("  " + outcome, table_row(output, name), output)
                self.assertNotIn("never", output)

    def test_failed_stage_output_repeated_after_later_output(self):
        output, status = run(
            "stage_beside late bash -c 'for i in $(seq 50); do echo noise $i; done'\n"
            "stage early bash -c 'echo cut; echo first; echo the cause; echo its end; exit 2'\n")
        self.assertNotEqual(status, 0)
        repeated = output.rindex("=== early FAILED (status 2)")
        self.assertGreater(repeated, output.rindex("noise 50"), output)
        self.assertEqual(output[repeated:].splitlines()[1:4], ["first", "the cause", "its end"], output)
        self.assertLess(repeated, output.index("the whole run"), output)


if __name__ == "__main__":
    unittest.main()
