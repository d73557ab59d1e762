# shellcheck shell=bash disable=SC2154  # $game, $log, $driver: set by run-e2e.sh
# The cases of run-e2e.sh, in the order it runs them; each leaves zarnith.exe as the next
# one expects it (running from choices_kept to keyboard).

# The first run in a new prefix, through the real common dialogs, then choices on several
# pages and the close box: the state the later cases build with. first_run.sim and
# settings_roundtrip.sim prove what these steps do on both machines; here the registry
# that the real close box leaves is read with the system's own tool.
first_run() {
    wine reg query 'HKCU\Software\Zarnith' >/dev/null 2>&1 && fail "the new prefix has Zarnith keys"
    start_app
    # The greeting, the game's dialog, then the box that names the compilers taken beside it.
    local taken wanted
    taken=$(drive_script "first run" <<'EOF'
answer-box Zarnith
answer-open "Please Find QUAKE3.EXE" "C:\Games\Quake 3\quake3.exe"
dialog-text Zarnith
answer-box Zarnith
wait-window "Zarnith - (no map)"
EOF
    )
    wanted=$'Zarnith uses the compilers it found:\nC:\\Games\\Quake 3\\q3map.exe\nC:\\Games\\Quake 3\\bspc.exe'
    wanted+=$'\n\nYou can change them on the Settings page.'
    [ "$taken" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$taken") >&2 || true; fail "the compilers taken"; }
    local dump

    # Choices on several pages, made as a user makes them, then the close box.
    drive_script "choices" <<'EOF'
click optBsp(2)
tab Bsp
click chkBsp(18)
enabled txtBsp(18) = 1
type txtBsp(18) 4
tab "Launch Options"
enabled lstBots(1) = 0
click chkLaunch(1)
dblclick lstBots(1) Sarge
wait items lstBots(0) = Sarge
click optGame(3)
tab Settings
click optBatch(0)
enabled optWindow(0) = 0
close-box
EOF
    wait_app "the close box"
    dump=$(reg_dump)
    expect_values "$dump" "saved at the close" <<'EOF'
Bsp|None|False
Bsp|Normal|False
Bsp|Custom|True
Bsp|-threads|1
Bsp|-draw|0
Bsp|#threads|4
Vis|Normal|True
Light|-extra|1
Light|#area| 
Bspc|-noverbose|1
Bspc|-bsp2aas|True
Settings|Use batch file|True
Settings|Don't use batch file|False
Settings|Show compile window|True
Launch|Free for all|False
Launch|Capture the flag|True
Launch|Run Quake after build|1
Launch|Include bots at launch|1
Launch|3|True
Bots|Sarge|Include
Bots|Anarki|Exclude
Bots|Xaero|Exclude
EOF
    [ "$(grep -c '^Bots|' <<<"$dump")" = 32 ] || fail "saved at the close: not one value per bot"
}

# The next start asks for nothing (what it shows: settings_roundtrip.sim).
choices_kept() {
    start_app
    drive_script "choices kept" <<<'wait-window "Zarnith - (no map)"'
}

# Each tab shows its own page and only that one; a screenshot of each for people.
pages() {
    local n=0 tab page script
    for tab in Bsp Vis Light Bspc "Launch Options" Settings About; do
        n=$((n + 1))
        script="tab \"$tab\""$'\n'
        for page in 1 2 3 4 5 6 7; do
            script+="visible picTab($page) = $([ "$page" = "$n" ] && echo 1 || echo 0)"$'\n'
        done
        drive_script "the page of tab $tab" <<<"$script"
        shot "$n-${tab// /-}"
    done
}

stage_lines() {  # stage_lines <map> <current folder>: what the four stages log
    local maps='C:\Games\Quake 3\baseq3\maps'
    cat <<EOF
start\t"C:\Games\Quake 3\q3map.exe" -threads 4 "$maps\\$1.map"\t$2
end\tQ3Map
start\t"C:\Games\Quake 3\q3map.exe" -vis "$maps\\$1.bsp"\t$2
end\tQ3Map
start\t"C:\Games\Quake 3\q3map.exe" -light "$maps\\$1.bsp"\t$2
end\tQ3Map
start\t"C:\Games\Quake 3\bspc.exe" -bsp2aas "$maps\\$1.bsp" -noverbose\t$2
end\tBspc
EOF
}
# The \t stay literal for expect_log.
# shellcheck disable=SC2028
game_line() {
    echo "start\t\"C:\\Games\\Quake 3\\quake3.exe\" +set sv_pure 0 +set g_gametype 4 +devmap \"$1\" +addbot Sarge 3\t$2"
}

# The stages one after another in the maps folder, each after the previous ended, then the
# game in its folder, not minimized; the time labels shown by a taller window.
direct_build() {
    stage_config q3map 300
    stage_config bspc 300
    stage_config quake3 30000
    rm -f "$log"
    drive_script "direct build" <<'EOF'
tab Settings
click optBatch(1)
enabled optWindow(0) = 1
height = 350
select lstMap a
wait caption = "Zarnith - a"
post-click cmdZarnith(0)
wait window "Quake 3" = 1
iconic "Quake 3" = 0
visible cmdZarnith(0) = 1
visible cmdCancel = 0
height = 400
text lblCompile(0) ~ ^Bsp [0-9]{2}:[0-9]{2}:[0-9]{2}$
text lblCompile(1) ~ ^Vis [0-9]{2}:[0-9]{2}:[0-9]{2}$
text lblCompile(2) ~ ^Light [0-9]{2}:[0-9]{2}:[0-9]{2}$
text lblCompile(3) ~ ^Bspc [0-9]{2}:[0-9]{2}:[0-9]{2}$
close-title "Quake 3"
EOF
    wait_log 'closed\tQuake 3'
    expect_log "direct build" <<EOF
$(stage_lines a 'C:\Games\Quake 3\baseq3\maps')
$(game_line a 'C:\Games\Quake 3')
closed\tQuake 3
EOF
}

# "Use batch file" and a map named with a %: its CR LF lines with %% in the game folder;
# the command interpreter runs the very commands the direct run would, though this prefix
# sets an AutoRun command and delayed expansion for every interpreter of the user. While
# it runs, the strip says so with its time and Cancel stands for Build.
batch_build() {
    stage_config q3map 300
    stage_config bspc 300
    stage_config quake3 3000
    rm -f "$log" "$game/Zarnith.bat" "$WINEPREFIX/drive_c/autorun.txt"
    local processor='HKCU\Software\Microsoft\Command Processor'
    wine reg add "$processor" /v AutoRun /t REG_SZ /d 'echo AUTORUN>C:\autorun.txt' /f \
        >/dev/null 2>&1 || fail "batch build: the registry took no AutoRun"
    wine reg add "$processor" /v DelayedExpansion /t REG_DWORD /d 1 /f >/dev/null 2>&1 ||
        fail "batch build: the registry took no DelayedExpansion"
    drive_script "batch build" <<'EOF'
tab Settings
click optBatch(0)
select lstMap 100%
wait caption = "Zarnith - 100%"
post-click cmdZarnith(0)
wait height = 400
wait text lblOutput ~ ^Batch file running.* 00:00:0
visible cmdCancel = 1
visible cmdZarnith(0) = 0
wait text lblOutput ~ ^Batch file done 00:00:0
visible cmdZarnith(0) = 1
visible cmdCancel = 0
EOF
    wait_log 'end\tQuake 3'
    local maps='C:\Games\Quake 3\baseq3\maps'
    local lin="\"$maps\\100%%.lin\""
    local stage
    {
        printf '%s\r\n' '@echo off' "if exist $lin del $lin" \
            "\"C:\\Games\\Quake 3\\q3map.exe\" -threads 4 \"$maps\\100%%.map\"" \
            "if errorlevel 1 goto Bsp_failed" "if not errorlevel 0 goto Bsp_failed" \
            "if exist $lin goto Bsp_leaked" \
            "\"C:\\Games\\Quake 3\\q3map.exe\" -vis \"$maps\\100%%.bsp\"" \
            "if errorlevel 1 goto Vis_failed" "if not errorlevel 0 goto Vis_failed" \
            "\"C:\\Games\\Quake 3\\q3map.exe\" -light \"$maps\\100%%.bsp\"" \
            "if errorlevel 1 goto Light_failed" "if not errorlevel 0 goto Light_failed" \
            "\"C:\\Games\\Quake 3\\bspc.exe\" -bsp2aas \"$maps\\100%%.bsp\" -noverbose" \
            "if errorlevel 1 goto Bspc_failed" "if not errorlevel 0 goto Bspc_failed" \
            "\"C:\\Games\\Quake 3\\quake3.exe\" +set sv_pure 0 +set g_gametype 4 +devmap \"100%%\" +addbot Sarge 3" \
            "exit /b 0"
        for stage in Bsp Bsp_leaked Vis Light Bspc; do
            case $stage in
                Bsp_leaked) printf '%s\r\n' ":Bsp_leaked" "echo." \
                    "echo The map leaked: its trace is $lin, so the batch file stopped there." ;;
                *) printf '%s\r\n' ":${stage}_failed" "echo." \
                    "echo $stage failed (exit status %errorlevel%), so the batch file stopped there." ;;
            esac
            printf '%s\r\n' "goto stopped"
        done
        printf '%s\r\n' ":stopped" "pause" "exit /b 1"
    } >"$WINE_ENV_DIR/Zarnith.bat"
    cmp "$WINE_ENV_DIR/Zarnith.bat" "$game/Zarnith.bat" || {
        od -c "$game/Zarnith.bat" >&2
        fail "batch build: Zarnith.bat differs"
    }
    expect_log "batch build" <<EOF
$(stage_lines 100% 'C:\Games\Quake 3')
$(game_line 100% 'C:\Games\Quake 3')
end\tQuake 3
EOF
    [ ! -e "$WINEPREFIX/drive_c/autorun.txt" ] || fail "batch build: the AutoRun command ran"
    wine reg delete "$processor" /f >/dev/null 2>&1 || true
}

# Cancel while the batch file's Bsp runs: the interpreter and the stage end together,
# nothing after Bsp starts, and Build is back.
batch_cancel() {
    stage_config q3map 60000
    stage_config bspc 300
    stage_config quake3 300
    rm -f "$log"
    drive_script "batch cancel" <<'EOF'
tab Settings
click optBatch(0)
select lstMap a
wait caption = "Zarnith - a"
post-click cmdZarnith(0)
wait running q3map.exe = 1
click cmdCancel
wait text lblOutput ~ ^Batch file cancelled 00:00:0
visible cmdZarnith(0) = 1
wait running q3map.exe = 0
running cmd.exe = 0
EOF
    [ "$(grep -c '^start' "$log")" = 1 ] || fail "batch cancel: more than Bsp started: $(cat "$log")"
}

# Keys as a user types them, through SendInput to the window in front: the arrows in the
# map list, Tab and Shift+Tab, the arrows choosing a stage's mode and Tab entering the next
# stage's modes at its chosen one, Alt+U builds, a tab's letter shows its page, a label's letter
# reaches the list it names, Alt+X exits.
keyboard() {
    stage_config q3map 300
    stage_config quake3 30000
    rm -f "$log"
    drive_script "keyboard" <<'EOF'
tab Settings
click optBatch(1)
pick lstMap a
wait caption = "Zarnith - a"
wait focus = lstMap
key down
wait caption = "Zarnith - b"
key up
wait caption = "Zarnith - a"
key tab
wait focus != lstMap
let next focus
key tab
wait focus != $next
key shift+tab
wait focus = $next
key shift+tab
wait focus = lstMap
press optBsp(1)
wait focus = optBsp(1)
key down
wait checked optBsp(2) = 1
checked optBsp(1) = 0
key up
wait checked optBsp(1) = 1
key tab
wait focus = optVis(1)
key alt+u
wait window "Quake 3" = 1
close-title "Quake 3"
EOF
    wait_log 'closed\tQuake 3'
    expect_log "Alt+U" <<EOF
$(stage_lines a 'C:\Games\Quake 3\baseq3\maps')
$(game_line a 'C:\Games\Quake 3')
closed\tQuake 3
EOF
    # Input is taken in order, so once Down has moved the selection Alt+L has been handled.
    wine "$driver" script <<'EOF' | tr -d '\r' || fail "Alt+L (the Light tab's letter) does not show the Light page"
visible picTab(6) = 1
key alt+l down
wait caption = "Zarnith - b"
visible picTab(3) = 1
EOF
    # A bot list's heading takes the keyboard into its list while the list is live (the
    # first run put bots in the game).
    wine "$driver" script <<'EOF' | tr -d '\r' || fail "a bot list's heading does not lead into its list"
tab "Launch Options"
enabled lstBots(1) = 1
key alt+n
wait focus = lstBots(1)
key alt+i
wait focus = lstBots(0)
EOF
    drive_script "Alt+D (the game data folder's letter) does not reach its list" <<'EOF'
tab Settings
key alt+d
wait focus = lstDataFolder
EOF
    drive_script "Alt+X" <<<"key alt+x"
    wait_app "Alt+X"
    expect_values "$(reg_dump)" "saved by Exit" <<<"Settings|Don't use batch file|True"
}
