"""Makes docs/screenshots/main-window.png: the program with a few files listed,
taken from a private X server."""

import argparse
import os
import tempfile

import desktop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="velmo-screenshot-")
    music = os.path.join(folder, "Music", "Evening Recital")
    os.makedirs(music)
    files = []
    for number, (title, seconds, frequency, extra) in enumerate([
            ("Prelude in A", 184, 440, ["-c:a", "flac"]),
            ("Nocturne", 247, 330, ["-c:a", "flac"]),
            ("Étude for Strings", 132, 523, ["-c:a", "libmp3lame", "-b:a", "256k"]),
            ("Finale (live)", 306, 392, ["-c:a", "libvorbis", "-q:a", "6"])], start=1):
        extension = {"flac": ".flac", "libmp3lame": ".mp3", "libvorbis": ".ogg"}[extra[1]]
        path = os.path.join(music, f"{number:02d} {title}{extension}")
        desktop.make_tone(path, seconds, frequency, [*extra, "-metadata:s:a:0", "language=eng"])
        files.append(path)

    program = desktop.Program(options.program, files, home=folder)
    try:
        table = desktop.find(program.frame, "table", "File List")
        desktop.wait_for("the files in the list", lambda: len(desktop.table_rows(table)) == len(files))
        program.wait_gone("Progress")
        table.queryTable().addRowSelection(1)
        desktop.grab(program.frame, options.output)
    finally:
        program.process.terminate()
        program.end()


if __name__ == "__main__":
    main()
