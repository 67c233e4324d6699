# Sourced by the program tests: a work folder and a session of their own (settings, logs, the
# single-instance socket), so that a test neither sees nor touches the user's or another test's.
# Sets `work`; the test removes it.
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen GLACIEN_NO_EXTERNAL_VIEWER=1
