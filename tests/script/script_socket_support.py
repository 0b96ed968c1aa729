"""What the socket suites of the script commands share: a server process on
a copy of the sample project and a plain socket client that speaks to it as a
user's script would."""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import script_server_test as server  # noqa: E402


class SampleServerCase(unittest.TestCase):
    """Each test gets its own copy of the sample and its own server."""

    prefix = "qiv_script_"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.project = os.path.join(self.folder, "SampleGame")
        shutil.copytree(server.SAMPLE, self.project)
        self.run_ = None
        self.client = None
        self.start()

    def start(self):
        self.run_, port = server.serve(self.folder, self.addCleanup)
        self.client = self.run_.connect(port)

    def finish(self):
        """Stops the server the way its console asks; its whole output."""
        self.client.close()
        code, output = self.run_.finish(b"-serverexit\n")
        self.assertEqual(code, 0, output)
        self.client = None
        self.run_ = None
        return output

    def tearDown(self):
        if self.run_:
            self.finish()

    def call(self, function, **arguments):
        body = json.dumps({"request": {"module": "m", "function": function, "arguments": arguments}})
        self.client.sendall(server.frame(body.encode()))
        return json.loads(server.receive_reply(self.client))["response"]

    ask = call

    def data(self, function, **arguments):
        reply = self.call(function, **arguments)
        self.assertEqual(reply["status"], "success", (function, reply))
        return reply.get("data")

    def error(self, function, **arguments):
        reply = self.call(function, **arguments)
        self.assertEqual(reply["status"], "error", (function, reply))
        return reply["message"]

    def find(self, type_name, name):
        found = self.data("find_object", type=type_name, name=name)
        self.assertNotEqual(found, "", (type_name, name))
        return found


def main():
    server.PROGRAM, server.SAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
