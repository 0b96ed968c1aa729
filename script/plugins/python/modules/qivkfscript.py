"""Helpers for scripts run by QivKestoForgeC.

    import qivkfscript as kf

    kf.call("log", message="Hello")           # returns the reply's "data"
    cue_sheets = kf.call("find_objects", type="CueSheet")
    reply = kf.request("ping")                 # the whole "response" object

Every argument is sent as text: numbers become decimal texts, True and
False become "true" and "false", lists and dictionaries keep their shape
with texts inside.
"""

import json

import qivkfapi


class KfApiError(Exception):
    """A request answered with "status" "error"."""

    def __init__(self, function, message):
        super().__init__(f"[{function}] {message}")
        self.function = function
        self.message = message


def _text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return ""
    return str(value)


def _argument(value):
    if isinstance(value, (list, tuple)):
        return [_text(item) for item in value]
    if isinstance(value, dict):
        return {str(key): _text(item) for key, item in value.items()}
    return _text(value)


def make_request(function, arguments=None, module=""):
    """The JSON text of one request."""
    body = {key: _argument(value) for key, value in (arguments or {}).items()}
    return json.dumps({"request": {"module": module, "function": function, "arguments": body}})


def request(function, arguments=None, module=""):
    """Sends one request and returns the reply's "response" object."""
    reply = json.loads(qivkfapi.request(make_request(function, arguments, module)))
    return reply.get("response", {})


def call(function, module="", **arguments):
    """Sends one request and returns its "data"; raises KfApiError when the
    request fails."""
    response = request(function, arguments, module)
    if response.get("status") != "success":
        raise KfApiError(function, response.get("message", ""))
    return response.get("data")
