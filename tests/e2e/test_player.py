"""The preview player end to end: shown from the View menu, a row played,
paused and stopped through its buttons, played to its end, the time and volume
read back. SDL plays to its dummy device, so no sound card is needed."""

import argparse
import os
import tempfile
import time


import desktop


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def seconds(label):
    hours, minutes, secs = (int(part) for part in desktop.text_of(label).split(":"))
    return hours * 3600 + minutes * 60 + secs


def start(program_path, home, tone):
    program = desktop.Program(program_path, [tone], home=home)
    table = desktop.find(program.frame, "table", "File List")
    desktop.wait_for("the file in the list", lambda: len(desktop.table_rows(table)) == 1)
    program.wait_gone("Progress")
    return program, table


def player_panel(program):
    """The panel, not the View menu's item of the same name."""
    return desktop.find(program.frame, "filler", "Preview Player")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options = parser.parse_args()

    home = tempfile.mkdtemp(prefix="velmo-e2e-player-")
    tone = os.path.join(home, "Evening Tone.flac")
    desktop.make_tone(tone, 4)

    program, table = start(options.program, home, tone)
    try:
        panel = player_panel(program)
        check(panel is None or not desktop.is_showing(panel), "the player is hidden at the first start")
        desktop.menu_command(program, "View", "Preview Player")
        panel = player_panel(program)
        desktop.wait_for("the player", lambda: desktop.is_showing(panel))
        labels = {label.description: label for label in desktop.find_all(panel, "label")}
        time_label, volume_label = labels["Time"], labels["Volume level"]
        check(desktop.text_of(volume_label) == "58%", f"default volume: {desktop.text_of(volume_label)}")
        check(desktop.text_of(time_label) == "00:00:00", f"time before playing: {desktop.text_of(time_label)}")

        desktop.select_row(table, 0)
        play, pause, stop = (desktop.find(panel, "push button", name) for name in ("Play", "Pause", "Stop"))
        position = desktop.find(panel, "slider", "Position").queryValue()
        desktop.press(play)
        desktop.wait_for("the position to advance", lambda: position.currentValue > 0, timeout=30)
        check(not desktop.is_enabled(play) and desktop.is_enabled(pause), "Play off and Pause on while playing")

        desktop.press(pause)
        time.sleep(0.3)
        held = position.currentValue
        time.sleep(1.0)
        check(position.currentValue == held, f"paused at {held}, then {position.currentValue}")
        check(seconds(time_label) < 4, f"the time while paused: {desktop.text_of(time_label)}")

        desktop.press(stop)
        desktop.wait_for("the player idle after Stop", lambda: desktop.is_enabled(play))
        check(desktop.text_of(time_label) == "00:00:00" and position.currentValue == 0,
              f"after Stop: {desktop.text_of(time_label)}, {position.currentValue}")

        # Played to its end, the player goes back to idle by itself.
        began = time.monotonic()
        desktop.press(play)
        desktop.wait_for("playing", lambda: not desktop.is_enabled(play))
        desktop.wait_for("the end of the file", lambda: desktop.is_enabled(play), timeout=60)
        check(time.monotonic() - began >= 3.5, f"the 4 s file ended after {time.monotonic() - began:.1f} s")
        check(desktop.text_of(time_label) == "00:00:00", f"time after the end: {desktop.text_of(time_label)}")
        check(program.window("Program Log") is None, "no failure, no log window")

        desktop.menu_command(program, "File", "Exit")
        check(program.end() == 0, "exit status")
    finally:
        if program.process.poll() is None:
            program.process.kill()
    print("preview player end to end: passed")


if __name__ == "__main__":
    main()
