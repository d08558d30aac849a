"""What the crash harnesses share (`run`, which kills commands, and `power-cut`, which cuts the
power under them): the program and the sample service of a build, the folders the program
places into with some files of the user's own in each, the state as the program reads it, and
the checks of what a finished command leaves.
"""

import json
import os
import subprocess
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent.parent
BUILD = TOP / os.environ.get("VOKRA_DAXEL_BUILD", "build")
PROGRAM = BUILD / "installer" / "vokra-daxel"
SERVICE = BUILD / "tools" / "sample-service" / "sample-service"

# The user's own files, put into the folders the program places into before the first run.
USERS_FILES = {
    "clap": {"Other Maker.clap/Contents/MacOS/Other": "another maker's plug-in\n"},
    "vst3": {"Other Maker.vst3/Contents/MacOS/Other": "another maker's plug-in\n"},
    "presets": {"mine.vkpreset": "{}\n"},
    "content": {"My Samples/kick.wav": "RIFF\n"},
    "apps": {"Other App.app/Contents/MacOS/Other App": "another app\n"},
    "menu": {"other-app.desktop": "[Desktop Entry]\n"},
}

# The program's names for a copy of a placed path: set aside, coming in, going away.
LEFTOVER_SUFFIXES = (".vokra-old", ".vokra-new", ".vokra-gone")


class Broken(Exception):
    """A run that broke one of the rules."""


def program_folders(root, apps=None):
    """The folders the program places into, below the root (the apps folder elsewhere when
    given), by the name of their variable (VOKRA_DAXEL_CLAP for "clap")."""
    return {"clap": root / "plugins" / "CLAP", "vst3": root / "plugins" / "VST3",
            "presets": root / "presets", "content": root / "content",
            "apps": apps or root / "apps", "menu": root / "menu"}


def program_environment(user, home, folders, service):
    """This process's environment, without proxies, with every folder of the program set."""
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update({"HOME": str(user), "VOKRA_DAXEL_HOME": str(home), "VOKRA_DAXEL_SERVICE": service})
    for name, folder in folders.items():
        env["VOKRA_DAXEL_" + name.upper()] = str(folder)
    return env


def put_users_files(folders):
    """Writes the user's own files into the folders; their texts by path."""
    written = {}
    for name, files in USERS_FILES.items():
        for relative, text in files.items():
            path = folders[name] / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
            written[str(path)] = text
    return written


def start_service(words=(), prefix=()):
    """Starts the sample service with the words (through the prefix, a command that runs it);
    the process and its base address. Stop it with stop_service."""
    service = subprocess.Popen([*prefix, SERVICE, *words], stdout=subprocess.PIPE, text=True)
    base = service.stdout.readline().strip()
    if not base.startswith("http://"):
        stop_service(service)
        raise SystemExit("the sample service gave no address")
    return service, base


def stop_service(service):
    service.terminate()
    service.wait()


def read_state(home):
    """The state file's record as the program reads it: "state.json", else its previous copy;
    with the name of the file read, or (None, None) when neither reads."""
    for name in ("state.json", "state.json.previous"):
        try:
            return json.loads((home / name).read_text()), name
        except (OSError, ValueError):
            continue
    return None, None


def installed(state):
    return state["installed"] if state else {}


def is_bundle(path):
    return path.endswith((".clap", ".vst3"))


def placed_files(folders, ignored=()):
    """Every file and link below the folders the program places into (folders themselves are not
    listed), with the program's leftover copies among them; nothing at or below an ignored
    path."""
    found = []
    for folder in folders.values():
        for top, dirs, files in os.walk(folder):
            dirs[:] = [name for name in dirs if os.path.join(top, name) not in ignored]
            for name in dirs + files:
                path = os.path.join(top, name)
                if path in ignored:
                    continue
                if name.endswith(LEFTOVER_SUFFIXES):
                    found.append(path)
                elif name in files or os.path.islink(path):
                    found.append(path)
    return found


def check_recorded_paths(state):
    """Every path the state records exists, and every recorded plug-in bundle holds its property
    list and a program. Returns the recorded paths."""
    recorded = []
    for product, record in installed(state).items():
        for path in record["paths"]:
            if not os.path.lexists(path):
                raise Broken(f"the state records {path} for {product}, which is missing")
            recorded.append(path)
            if is_bundle(path):
                bundle = Path(path)
                if not (bundle / "Contents" / "Info.plist").is_file() or \
                        not any((bundle / "Contents" / "MacOS").iterdir()):
                    raise Broken(f"{path}, recorded for {product}, is not whole")
    return recorded


def check_nothing_unrecorded(folders, recorded, users_files, ignored=()):
    """No file or link lies in the folders that the state does not record, besides the user's."""
    for path in placed_files(folders, ignored):
        if path in users_files:
            continue
        if not any(path == done or path.startswith(done + "/") for done in recorded):
            raise Broken(f"{path} is placed but the state does not record it")


def check_users_files(users_files):
    for path, text in users_files.items():
        try:
            if Path(path).read_text() != text:
                raise Broken(f"the user's {path} was changed")
        except OSError:
            raise Broken(f"the user's {path} is gone") from None


def check_formats_kept(state, rows, folders, words):
    """After a change of formats: every installed plug-in has a whole, recorded bundle in the
    folder of each format chosen, and the rows of `list --json` agree with the state."""
    formats = state.get("formats") or ["clap", "vst3"]
    for row in rows:
        record = state["installed"].get(row["id"])
        if row["installed"] != (record["version"] if record else None):
            raise Broken(f"`list` shows {row['name']} at {row['installed']}, the state "
                         f"records {record['version'] if record else 'nothing'}")
        if record is None or row["kind"] != "plugin":
            continue
        for word in formats:
            folder = str(folders[word]) + "/"
            bundles = [path for path in record["paths"]
                       if path.startswith(folder) and path.endswith("." + word)]
            if not bundles:
                raise Broken(f"{row['name']} has no {word} bundle recorded after "
                             f"`{' '.join(words)}`")
            for bundle in bundles:
                if not (Path(bundle) / "Contents" / "Info.plist").is_file():
                    raise Broken(f"{bundle}, recorded for {row['name']}, is not whole")
