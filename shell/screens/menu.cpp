/*
 * Keeps the menu's state and turns keys, pad, mouse and wheel into focus moves, changed settings
 * and calls to the host. menu_event sorts events into move, confirm, back and pointer, while
 * menu_update polls the pad's direction and the capture of a new binding. Items hold pointers
 * straight into g_set and a few other globals, so a change is live before call_apply has the host
 * write it. Drawing code reads the state through menu_state and records clickable areas with
 * menu_hit_add, which later pointer events are tested against. Host callbacks are optional: a
 * missing one makes its action do nothing or its query fall back to a default.
 */
#include "shell/screens/menu.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "shell/clock.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_lab_switch.h"
#include "shell/ui.h"

namespace {

// Three seconds, the time a note stays readable.
const uint64_t note_ns = 3000000000ull;
// 85 ms between steps while a pad direction is held, close to 12 steps a second.
const uint64_t pad_repeat_period_ns = 85000000ull;

// Zeroed memory alone would not do: a confirm_kind of 0 or more means a dialog is open, so the
// closed state needs -1.
MenuState initial_state(void) {
    MenuState s{};
    s.confirm_kind = -1;
    return s;
}

MenuState st = initial_state();
PadRepeat rep;

// --- option lists -------------------------------------------------------

const char* const OFF_ON[] = {"Off", "On"};
// Ten names are the ceiling for the campaign count, which menu_refresh_campaigns clamps to match.
// Raising one without the other would either hide names or read past the list.
const char* const CAMPAIGNS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
// In these lists the position is the value stored in the setting. Reordering or inserting a name
// changes what an already saved number means, so new names belong at the end.
const char* const WINMODE[] = {"Windowed", "Borderless Fullscreen", "Exclusive Fullscreen"};
const char* const RENDERER[] = {"Automatic", "OpenGL (GPU)", "Software"};
const char* const WIDE[] = {"Off (4:3)", "16:10", "16:9", "21:9", "32:9", "Match window"};
const char* const ASPECT[] = {"TV Shape (original)", "Square Pixels", "Stretch to Window"};
const char* const SCALING[] = {"Sharp", "Integer Only", "Smooth", "Pixelated"};
const char* const SCANS[] = {"Off", "Light", "Medium", "Strong"};
const char* const CRTS[] = {"Off", "TV (composite)", "TV (S-Video)", "Monitor (RGB)"};
const char* const FLICKER[] = {"Off (all sprites shown)", "Original (flicker)"};
const char* const HUDPOS[] = {"Upper Left", "Upper Right", "Lower Left", "Lower Right"};
const char* const MMPOS[] = {"Lower Left", "Lower Right", "Upper Right", "Upper Left"};
const char* const EDITION[] = {"Genesis", "Amiga", "Remaster", "Custom"};
// Shared by the sound effects, music, intro and cutscene items, for which 0 is Genesis and 1 is
// Amiga.
const char* const SFXSET[] = {"Genesis", "Amiga"};
// The level's number is its position here. The picker before play shows the same three levels in
// another order and maps them back through pick_order.
const char* const DIFFICULTY[] = {"Recruit", "Remastered", "Original"};
const char* const STRAFE[] = {"Original", "Fast (1.5x)", "Faster (2x)"};
// Position 1 is the slowdown, the value the difficulty picker sets for Original.
const char* const SPEED[] = {"Smooth (no slowdown)", "Original (with slowdown)"};
const char* const HDSTYLE[] = {"xBRZ (sharp)", "AI (Real-ESRGAN)"};

// The action items forward to the host callback of the same role.
void do_amiga_movies(void) {
    if (st.H && st.H->amiga_movies) st.H->amiga_movies();
}
void do_add_amiga_disks(void) {
    if (st.H && st.H->add_amiga_disks) st.H->add_amiga_disks();
}
// The address of this function also identifies its item: menu_item_help and no_folder_help compare
// against it to replace the help text. Giving the item another function would silently bring the
// plain help back.
void do_make_hd_pack(void) {
    if (st.H && st.H->make_hd_pack) st.H->make_hd_pack();
}
void do_open_settings_folder(void) {
    if (st.H && st.H->open_settings_folder) st.H->open_settings_folder();
}
void do_restart_campaign(void) {
    if (st.H && st.H->restart_campaign) st.H->restart_campaign();
}

// The item keeps the pointers and copies nothing, so the option list and the value must outlive
// the menu. The fields are filled by position and must follow the order in MenuItem.
MenuItem choice(const char* label, const char* const* options, int32_t count, int32_t* value, const char* help) {
    return MenuItem{ITEM_CHOICE, label, help, value, options, count, 0, 0, 0, nullptr, nullptr};
}
// lo and hi are both reachable values. A stored value off the step grid is kept as it is and moves
// by whole steps from there until it meets a limit.
MenuItem slider(const char* label, int32_t lo, int32_t hi, int32_t step, const char* suffix, int32_t* value,
                const char* help) {
    return MenuItem{ITEM_SLIDER, label, help, value, nullptr, 0, lo, hi, step, suffix, nullptr};
}
// Without a value pointer, adjust leaves the item alone: left and right do nothing on it, and only
// activating it calls fn.
MenuItem action(const char* label, void (*fn)(void), const char* help) {
    return MenuItem{ITEM_ACTION, label, help, nullptr, nullptr, 0, 0, 0, 0, nullptr, fn};
}

MenuItem tab_display[] = {
    choice("Window Mode", WINMODE, (int32_t)std::size(WINMODE), &g_set.window_mode,
           "Borderless fullscreen switches instantly; exclusive uses the resolution below."),
    MenuItem{ITEM_DISPLAY_MODE, "Fullscreen Resolution",
             "Used in exclusive fullscreen. Desktop keeps your monitor's current mode.", &g_set.fullscreen_mode,
             nullptr, 0, 0, 0, 0, nullptr, nullptr},
    choice("VSync", OFF_ON, 2, &g_set.vsync, "Syncs to your monitor's refresh to prevent tearing."),
    choice("Show FPS", OFF_ON, 2, &g_set.show_fps, "Shows game and display frame rates in the corner."),
    choice("Renderer (restart)", RENDERER, (int32_t)std::size(RENDERER), &g_set.renderer,
           "Choose the SDL rendering backend. The active backend appears in the FPS display; restart to apply."),
};

MenuItem tab_picture[] = {
    choice("Widescreen", WIDE, (int32_t)std::size(WIDE), &g_set.widescreen,
           "Shows more of the battlefield to the sides. Menus and maps stay 4:3."),
    choice("Pixel Shape", ASPECT, (int32_t)std::size(ASPECT), &g_set.aspect,
           "TV shape matches a 4:3 set of the era. Square pixels is the raw image."),
    choice("Scaling", SCALING, (int32_t)std::size(SCALING), &g_set.scaling,
           "Sharp keeps pixels crisp at any size. Integer leaves borders but is exact."),
    choice("Scanlines", SCANS, (int32_t)std::size(SCANS), &g_set.scanlines, "Darkens alternate lines like a CRT."),
    choice("CRT", CRTS, (int32_t)std::size(CRTS), &g_set.crt,
           "A real tube, simulated (Corvexa): the console's video signal through the cable, the TV's electron "
           "beam and phosphor mask. Composite softens dithering like a living-room TV. Needs the OpenGL renderer "
           "(switches to it after a restart) and a graphics card."),
    choice("CRT Curvature", OFF_ON, 2, &g_set.crt_curved, "Curved glass and rounded corners on the CRT picture."),
    choice("Sprite Flicker", FLICKER, (int32_t)std::size(FLICKER), &g_set.sprite_flicker,
           "The console could show only 20 sprites per line; Off draws them all."),
    choice("Status HUD", OFF_ON, 2, &g_set.status_hud, "Shows armor, fuel, load and lives while flying."),
    choice("HUD Position", HUDPOS, (int32_t)std::size(HUDPOS), &g_set.hud_pos,
           "Which corner the status HUD sits in. If the minimap is in the same corner, it moves out of the way."),
    slider("HUD Size", 50, 200, 10, "%", &g_set.hud_scale, "How large the status HUD is drawn."),
    choice("Minimap", OFF_ON, 2, &g_set.minimap,
           "The pause map in a corner while flying. LB / RB (Q / E) step through the objectives; hold Back (Esc) "
           "or press M to show or hide it."),
    slider("Minimap Size", 12, 60, 2, "%", &g_set.minimap_size,
           "How large the minimap is drawn, as a share of the picture height."),
    choice("Minimap Threats", OFF_ON, 2, &g_set.minimap_threats,
           "Marks enemy guns and missiles (the pause map's AAA, Rapier and other enemy entries) near you in red. "
           "Off keeps the original challenge."),
    choice("Minimap Position", MMPOS, (int32_t)std::size(MMPOS), &g_set.minimap_pos,
           "Which corner the minimap sits in. Hold the menu button (Back / Esc) or press M to show or hide it."),
    choice("HD Graphics", OFF_ON, 2, &g_set.hd_graphics,
           "Uses replacement art from an HD pack in the packs folder, when one is installed."),
};

// Sound Lab is the one item here that points outside g_set, at its own global. Edition changes
// just its own number in this table; nothing here ties it to the items below.
MenuItem tab_audio[] = {
    choice("Edition", EDITION, (int32_t)std::size(EDITION), &g_set.edition,
           "Genesis, Amiga, or Remaster: the best of both, as players rated them. Sets the options below."),
    slider("Master Volume", 0, 100, 5, "%", &g_set.volume, ""),
    slider("FM Synth (music, effects)", 0, 150, 5, "%", &g_set.fm_level,
           "The YM2612 chip: most music and sound effects."),
    slider("PSG (tones, noise)", 0, 150, 5, "%", &g_set.psg_level,
           "The SN76489 chip: rotor noise, beeps, some percussion."),
    choice("Mute When Unfocused", OFF_ON, 2, &g_set.mute_unfocused, "Silence the game while another window is active."),
    choice("Sound Effects", SFXSET, (int32_t)std::size(SFXSET), &g_set.amiga_sfx,
           "Amiga uses the digitized effects from your Amiga Sarnel Vantor disks wherever one has been assigned "
           "(Sound Lab)."),
    slider("Amiga Effects Volume", 0, 150, 5, "%", &g_set.amiga_vol,
           "Level of the Amiga samples against the Genesis sound."),
    choice("Music", SFXSET, (int32_t)std::size(SFXSET), &g_set.amiga_music,
           "Amiga plays the music from your Amiga Sarnel Vantor disks: title, briefings, game over and more (Sound "
           "Lab: , . to change)."),
    slider("Amiga Music Volume", 0, 150, 5, "%", &g_set.amiga_music_vol, "Level of the Amiga music."),
    choice("Custom Music", OFF_ON, 2, &g_set.custom_music,
           "Your own .ogg or .wav files in the music folder of the settings folder (music/sarnel, music/morvai, "
           "music/ruvol) replace the songs they're named after: title.ogg, briefing.ogg ... See README.txt there."),
    slider("Custom Music Volume", 0, 150, 5, "%", &g_set.custom_music_vol, "Level of your own music files."),
    choice("Intro", SFXSET, (int32_t)std::size(SFXSET), &g_set.amiga_intro,
           "Amiga opens Sarnel Vantor with the Amiga title photographs and music, before the Genesis title. The "
           "game picker is unchanged."),
    choice("Cutscenes", SFXSET, (int32_t)std::size(SFXSET), &g_set.amiga_cutscenes,
           "Amiga shows the Amiga version of the briefing and story pictures, animated where the Amiga animates "
           "them; the Genesis text and timing stay."),
    choice("Amiga Extras", OFF_ON, 2, &g_set.amiga_extras,
           "Amiga sounds where the Genesis is silent: the objective-complete jingle and \"Mission complete\", the "
           "computer voice's \"Warning\" for low fuel and low armour, a scream for a lost life, and the rescue "
           "calls. The Sound Lab can change any of them."),
    action("Amiga Movies", do_amiga_movies,
           "Watch the Amiga game's movie sequences from your disks: the sunset pick-ups, the embassy, the "
           "madman's bomber and the scenes the cutscenes use."),
    action("Add Amiga Disks", do_add_amiga_disks,
           "Pick your Sarnel Vantor Amiga disk images (.adf). They are copied to the amiga folder in the settings "
           "folder."),
    choice("Sound Lab", OFF_ON, 2, &g_sound_lab,
           "[ ] picks the Amiga sample for the last effect, - = its pitch, 0 back to Genesis, \\ replays it. , . "
           "pick the Amiga music for the last song."),
};

// Difficulty edits g_difficulty, the level of the running game, and not g_set.difficulty, which
// the picker sets too. no_folder_help looks for that same address, so the two must stay in step.
MenuItem tab_system[] = {
    choice("Difficulty", DIFFICULTY, (int32_t)std::size(DIFFICULTY), &g_difficulty,
           "This game's difficulty, kept with its saves. Remastered: full speed, but bullets hurt less and a "
           "crossfire can only take so much armour a second. Recruit: gentler still. Original: damage as on the "
           "Genesis."),
    choice("Threat Markers", OFF_ON, 2, &g_set.threat_markers,
           "Red arrows at the edge of the picture point to enemy guns and missiles just off screen. Recruit and "
           "Remastered only: Original shows only what the Genesis showed."),
    choice("Low Armor Warning", OFF_ON, 2, &g_set.armor_warning,
           "Below a quarter of your armour the armour bar pulses red (shown even with the status HUD off), and "
           "with Amiga Extras on the Amiga's computer voice says \"Warning\"."),
    choice("Strafe Speed", STRAFE, (int32_t)std::size(STRAFE), &g_set.strafe_speed,
           "How fast the helicopter sidesteps while strafing (A held, or the strafe button), in all three games. "
           "Original is the Genesis speed."),
    choice("Right Stick Strafe", OFF_ON, 2, &g_set.rstick_strafe,
           "Push the right stick left or right to strafe that way (twin-stick style), in all three games. Off "
           "frees the right stick for your own bindings."),
    choice("Game Speed", SPEED, (int32_t)std::size(SPEED), &g_set.authentic_speed,
           "Smooth gives the game a faster CPU so busy scenes never slow down. Original matches the console."),
    slider("Fast-Forward Speed", 2, 8, 1, "x", &g_set.ff_speed, "Hold Tab or the right trigger to fast-forward."),
    choice("Rewind", OFF_ON, 2, &g_set.rewind,
           "Hold the left trigger (Backspace) to rewind the last half minute or so."),
    choice("Autosave", OFF_ON, 2, &g_set.autosave,
           "Saves when a mission starts and when an objective is completed (Load State, Auto 1-3)."),
    slider("Rumble", 0, 100, 10, "%", &g_set.rumble,
           "Gamepad rumble when you fire, take hits or lose a life. 0 turns it off."),
    choice("Pause When Unfocused", OFF_ON, 2, &g_set.pause_unfocused,
           "Freeze the game while another window is active."),
    choice("Continue Prompt", OFF_ON, 2, &g_set.continue_prompt,
           "When you pick a game that has saves: Continue, Load Game or New Game. Continue picks up where you "
           "quit."),
    choice("Launcher Intros", OFF_ON, 2, &g_set.launcher_intros,
           "Plays the games' intros live behind the game picker."),
    choice("Dump Graphics", OFF_ON, 2, &g_set.hd_dump,
           "For HD pack makers: saves every new graphic on screen to hd_dump in the settings folder."),
    choice("HD Pack Style", HDSTYLE, (int32_t)std::size(HDSTYLE), &g_set.hd_style,
           "How Build HD Pack upscales. AI runs the AI upscaler in the ai folder next to the game; where it cannot "
           "run, xBRZ is used."),
    action("Build HD Pack", do_make_hd_pack,
           "Extracts every graphic of this game (a few minutes; the game restarts), upscales them 4x with xBRZ and "
           "loads the pack."),
    action("Open Settings Folder", do_open_settings_folder,
           "Settings, controls, save states and your ROM copy live here."),
};

// The campaign item starts with one option. Its count is rewritten by menu_refresh_campaigns
// before the page is entered or used from the keyboard or pad, since the number depends on the
// host.
MenuItem tab_cheats_items[] = {
    choice("God Mode", OFF_ON, 2, &g_cheat[0], "Armor stays full: nothing can destroy you."),
    choice("Unlimited Fuel", OFF_ON, 2, &g_cheat[1], "The fuel gauge never drops."),
    choice("Unlimited Ammo", OFF_ON, 2, &g_cheat[2], "Guns, Hydras and Hellfires stay at their full load."),
    choice("Unlimited Lives", OFF_ON, 2, &g_cheat[3], "Losing a helicopter doesn't cost a life."),
    choice("Campaign", CAMPAIGNS, 1, &g_cheat[4],
           "The campaign a new game starts at. Use Start Campaign, or it applies on the next new game."),
    action("Start Campaign", do_restart_campaign,
           "Restarts the game; press Start through the title and it begins at the chosen campaign."),
};

// The position of Campaign in the table above. Putting an item before it without changing this
// number would resize the option list of the wrong item.
const int cheat_campaign_item = 4;

// The first MENU_TABS entries are the Settings tabs that the shoulder buttons cycle through.
// Cheats comes after them at index MENU_TABS, out of reach of step_tab, and is shown by its own
// menu entry.
MenuTab tabs[MENU_TABS + 1] = {
    {"Display", tab_display, (int32_t)std::size(tab_display)},
    {"Picture", tab_picture, (int32_t)std::size(tab_picture)},
    {"Audio", tab_audio, (int32_t)std::size(tab_audio)},
    {"System", tab_system, (int32_t)std::size(tab_system)},
    {"Cheats", tab_cheats_items, (int32_t)std::size(tab_cheats_items)},
};

// --- small steps --------------------------------------------------------

int wrap(int v, int n) { return n > 0 ? ((v % n) + n) % n : 0; }

// Copies the text, cutting it to the size of st.note, so callers may pass a local buffer. A new
// note replaces the one showing and starts the time again.
void set_note(const char* text) {
    std::snprintf(st.note, sizeof st.note, "%s", text);
    st.note_until = clock_now_ns() + note_ns;
}

// Every change is written at once; a write that failed kept the old file,
// and the player should know the change will not survive a restart.
void call_apply(void) {
    // Only a callback that reports failure raises the note. A host without one is not treated as
    // an error.
    if (st.H && st.H->apply_settings && !st.H->apply_settings()) set_note("Could not save settings.ini.");
}

void call_save_controls(void) {
    if (st.H && st.H->save_controls && !st.H->save_controls()) set_note("Could not save controls.ini.");
}

// A missing callback or a negative count becomes 0, which leaves the resolution item with the
// single value -1.
int mode_count(void) {
    int k = st.H && st.H->mode_count ? st.H->mode_count() : 0;
    return k > 0 ? k : 0;
}

// The hits a closed or reopened menu left behind would answer the next
// click with a button that is no longer drawn.
void clear_hits(void) { st.nhits = 0; }

// The reset shared by the three ways of opening. It leaves settings_tab alone, so the menu comes
// back on the tab used last, and it clears rep so that no repeat timing carries over from the
// previous visit.
void open_common(void) {
    st.is_open = 1;
    st.pane = 0;
    st.confirm_kind = -1;
    st.confirm_yes = 0;
    st.capturing = 0;
    st.held_dir = 0;
    rep = PadRepeat{};
    clear_hits();
}

// vis maps a place in the drawn list to an entry number. In the full menu the two are equal; the
// launcher's shorter list is where they differ.
void all_entries(void) {
    for (int i = 0; i < MENU_ENTRIES; i++) st.vis[i] = i;
    st.nvis = MENU_ENTRIES;
}

// Focus starts at the first item, slot or binding, while the chosen Settings tab stays. The
// campaign count is refreshed here so that the page opens with the right number of choices.
void enter_pane(void) {
    st.pane = 1;
    st.sub_focus = st.slot_focus = st.ctl_row = st.ctl_col = 0;
    if (st.main_focus == ENTRY_CHEATS) menu_refresh_campaigns();
}

// Relies on the enum keeping the entries that have a page next to each other. An entry added
// between SAVE and CHEATS would be taken to have one.
bool has_pane(int entry) { return entry >= ENTRY_SAVE && entry <= ENTRY_CHEATS; }

void step_tab(int d) {
    st.settings_tab = wrap(st.settings_tab + d, MENU_TABS);
    // The new tab may be shorter, so an old focus could point past its last item.
    st.sub_focus = 0;
}

void adjust(const MenuItem* it, int d) {
    if (!it || it->kind == ITEM_ACTION || !it->value) return;
    int32_t& v = *it->value;
    switch (it->kind) {
    case ITEM_CHOICE:
        // Wraps at both ends: with two options, 1 + 1 = 2 becomes 0, and 0 - 1 becomes 1. A stored
        // value outside the list is folded back in by the same step.
        v = wrap(v + d, it->count);
        break;
    case ITEM_SLIDER: {
        // Worked out in 64 bits so that an extreme stored value cannot overflow before the clamp.
        // HUD Size at 195 plus a step of 10 gives 205, which is held at 200.
        int64_t n = (int64_t)v + (int64_t)d * it->step;
        v = n < it->min ? it->min : n > it->max ? it->max : (int32_t)n;
        break;
    }
    case ITEM_DISPLAY_MODE: {
        const int k = mode_count();
        // Values run from -1 to k - 1, so they are shifted up by one to wrap and then shifted
        // back. With three modes, going right from 2 gives wrap(4, 4) - 1 = -1, and going left
        // from -1 gives wrap(-1, 4) - 1 = 2.
        v = wrap(v + d + 1, k + 1) - 1;
        break;
    }
    default:
        return;
    }
    // Reached even when a slider already stood at its limit, so such a press writes the settings
    // again.
    call_apply();
}

void activate_item(const MenuItem* it) {
    if (!it) return;
    if (it->kind == ITEM_ACTION) {
        if (it->action) it->action();
        return;
    }
    // Confirming counts as a step to the right: a choice goes on to the next option and comes
    // round, while a slider climbs and stays at its maximum.
    adjust(it, +1);
}

// Without a binding for ACT_MENU the player could not open the menu to repair it. An empty key
// slot is 0 but an empty pad slot is -1, because 0 is a real pad button, hence the two different
// comparisons.
void menu_guard(void) {
    for (int s = 0; s < INPUT_SLOTS; s++)
        if (g_bind.key[ACT_MENU][s] > 0 || g_bind.pad[ACT_MENU][s] >= 0) return;
    g_bind.key[ACT_MENU][0] = SDL_SCANCODE_ESCAPE;
    set_note("The menu always needs a binding: Esc restored.");
}

// The wording is copied as the dialog opens and stays the same until it is answered. The selection
// starts on no, so a second quick Enter changes nothing.
void open_dialog(int kind) {
    st.confirm_kind = kind;
    st.confirm_yes = 0;
    std::snprintf(st.confirm_text, sizeof st.confirm_text, "%s", menu_dialog_text(kind));
}

void answer_dialog(void) {
    const int kind = st.confirm_kind;
    const int yes = st.confirm_yes;
    // The dialog is closed before anything is acted on, which is why its kind and answer are read
    // out first.
    st.confirm_kind = -1;
    if (!yes) return;
    const MenuHost* H = st.H;
    if (kind == ENTRY_RESTART) {
        if (H && H->restart_game) H->restart_game();
        menu_close();
    } else if (kind == ENTRY_SWITCH) {
        if (H && H->switch_game) {
            // The menu is already closed when the host starts switching. If the host cannot
            // switch, it stays open, whereas the restart above closes it either way.
            menu_close();
            H->switch_game();
        }
    } else if (kind == ENTRY_QUIT) {
        if (H && H->quit_game) H->quit_game();
    }
}

// The range test depends on the enum order from RESTART to QUIT. Entries in that range ask first;
// nothing is done to the game until answer_dialog sees a yes.
void activate_entry(int entry) {
    if (entry == ENTRY_RESUME) {
        menu_close();
    } else if (entry >= ENTRY_RESTART && entry <= ENTRY_QUIT) {
        open_dialog(entry);
    } else if (has_pane(entry)) {
        enter_pane();
    }
}

void activate_page(void) {
    const MenuHost* H = st.H;
    switch (st.main_focus) {
    case ENTRY_SAVE:
        // Slots from 9 up belong to the autosaves. They can be loaded but not written by hand, so
        // the request stops here and does not reach the host.
        if (st.slot_focus >= 9)
            set_note("Autosaves are made for you: pick another slot.");
        else if (H && H->save_slot)
            H->save_slot(st.slot_focus);
        break;
    case ENTRY_LOAD:
        // A failed load leaves the menu open on the same slot, so the player can try another.
        if (H && H->load_slot && H->load_slot(st.slot_focus)) menu_close();
        break;
    case ENTRY_SETTINGS:
    case ENTRY_CHEATS: {
        // Done again before the item is used, because stepping Campaign with an outdated count
        // could select a campaign that does not exist.
        if (st.main_focus == ENTRY_CHEATS) menu_refresh_campaigns();
        const MenuTab* t = menu_page_items();
        if (t && st.sub_focus >= 0 && st.sub_focus < t->count) activate_item(&t->items[st.sub_focus]);
        break;
    }
    case ENTRY_CONTROLS:
        // The last row holds the two presets instead of an action: columns 0 and 1 give Classic, 2
        // and 3 Modern. Either one works on the whole of g_bind and is saved at once.
        if (st.ctl_row == MENU_CTL_ROWS - 1) {
            if (st.ctl_col < 2) {
                input_defaults(&g_bind);
                set_note("Classic layout: the defaults, Genesis A B C on the face buttons.");
            } else {
                input_modern(&g_bind);
                set_note("Modern layout: left stick flies, RT gun, RB Hydras, LT Hellfire, right stick strafes, "
                         "LB rewind.");
            }
            call_save_controls();
        } else {
            st.capturing = 1;
            // Columns 0 and 1 wait for a key, 2 and 3 for a pad input. This only starts the wait:
            // menu_update polls for the result and finish_capture stores it.
            input_capture_start(st.ctl_col >= 2);
        }
        break;
    default:
        break;
    }
}

// An open dialog takes the press first, then the page, then the list. The order matters because
// the page and list focus stay set beneath a dialog.
void confirm(void) {
    if (st.confirm_kind >= 0)
        answer_dialog();
    else if (st.pane && has_pane(st.main_focus))
        activate_page();
    else
        activate_entry(st.main_focus);
}

// Goes up one level at a time: dialog, page, menu. Closing a dialog this way counts as no.
void back(void) {
    if (st.confirm_kind >= 0)
        st.confirm_kind = -1;
    else if (st.pane)
        st.pane = 0;
    else
        menu_close();
}

int vis_pos(int entry) {
    for (int i = 0; i < st.nvis; i++)
        if (st.vis[i] == entry) return i;
    // An entry missing from the list counts as the first, so moving on from it still lands on a
    // visible one.
    return 0;
}

void move(int dx, int dy) {
    if (st.confirm_kind >= 0) {
        // With two buttons, left and right both mean the other one. Up and down are swallowed, so
        // the list below does not move.
        if (dx) st.confirm_yes ^= 1;
        return;
    }
    if (!st.pane || !has_pane(st.main_focus)) {
        // Steps through visible places, not entry numbers. In the launcher, going down from Resume
        // at place 2 gives wrap(3, 3) = 0, which is Settings.
        if (dy && st.nvis > 0) st.main_focus = st.vis[wrap(vis_pos(st.main_focus) + dy, st.nvis)];
        if (dx > 0 && has_pane(st.main_focus)) enter_pane();
        return;
    }
    switch (st.main_focus) {
    case ENTRY_SAVE:
    case ENTRY_LOAD: {
        // Slots are numbered row by row, so the column is the remainder and the row the quotient.
        // They are joined again below after each has wrapped on its own.
        int col = st.slot_focus % MENU_SLOT_COLS, row = st.slot_focus / MENU_SLOT_COLS;
        if (dx) {
            // Left from the first column returns to the entry list. Right from the last column
            // stays in the page and comes round to the first column of the same row.
            if (col + dx < 0) {
                st.pane = 0;
                return;
            }
            col = wrap(col + dx, MENU_SLOT_COLS);
        }
        if (dy) row = wrap(row + dy, MENU_SLOT_ROWS);
        st.slot_focus = row * MENU_SLOT_COLS + col;
        break;
    }
    case ENTRY_SETTINGS:
    case ENTRY_CHEATS: {
        if (st.main_focus == ENTRY_CHEATS) menu_refresh_campaigns();
        const MenuTab* t = menu_page_items();
        if (!t || t->count <= 0) break;
        if (dy) st.sub_focus = wrap(st.sub_focus + dy, t->count);
        if (dx && st.sub_focus < t->count) adjust(&t->items[st.sub_focus], dx);
        break;
    }
    case ENTRY_CONTROLS:
        if (dy) st.ctl_row = wrap(st.ctl_row + dy, MENU_CTL_ROWS);
        if (dx) {
            // Handled before the remainder below, which would turn negative for column 0. Right
            // from column 3 gives 4 % 4 = 0.
            if (st.ctl_col + dx < 0) {
                st.pane = 0;
                return;
            }
            st.ctl_col = (st.ctl_col + dx) % 4;
        }
        break;
    default:
        break;
    }
}

void move_dir(int dir) {
    switch (dir) {
    case PAD_DIR_UP: move(0, -1); break;
    case PAD_DIR_DOWN: move(0, 1); break;
    case PAD_DIR_LEFT: move(-1, 0); break;
    case PAD_DIR_RIGHT: move(1, 0); break;
    default: break;
    }
}

// The last region drawn is on top, so the search runs backwards.
const HitRegion* hit_at(float px, float py) {
    for (int i = st.nhits - 1; i >= 0; i--) {
        const HitRegion& r = st.hits[i];
        // The right and bottom edges are left out, so two regions that touch do not both claim the
        // shared edge.
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) return &r;
    }
    return nullptr;
}

// Moving the mouse only shifts the focus; a click also acts. Both go through the focus fields that
// the keys and pad use, so activate_page needs to know nothing of the mouse.
void pointer(float px, float py, bool click) {
    const HitRegion* r = hit_at(px, py);
    if (!r) return;
    const HitRegion h = *r;  // a click may close the menu and clear the hits
    if (h.kind == HIT_DIALOG) {
        // A dialog's buttons exist only while it is open.
        if (st.confirm_kind < 0) return;
        // Hovering selects the button, so a click answers with the one under the pointer, whatever
        // the keys had selected.
        st.confirm_yes = h.index ? 1 : 0;
        if (click) answer_dialog();
        return;
    }
    // While a dialog is open, the regions of the menu behind it do not respond.
    if (st.confirm_kind >= 0) return;
    switch (h.kind) {
    case HIT_ENTRY:
        st.main_focus = h.index;
        // Passing over the entry list also takes the focus out of the page, just as going left
        // from its first column does.
        st.pane = 0;
        if (click) activate_entry(h.index);
        break;
    case HIT_ITEM: {
        if (!has_pane(st.main_focus)) break;
        // Sets the pane directly instead of calling enter_pane, which would throw the focus back
        // to the first item before the hovered one is stored.
        st.pane = 1;
        if (st.main_focus == ENTRY_SAVE || st.main_focus == ENTRY_LOAD) {
            st.slot_focus = h.index;
        } else if (st.main_focus == ENTRY_CONTROLS) {
            // Binding cells are numbered four to a row: index 13 is row 3, column 1.
            st.ctl_row = h.index / 4;
            st.ctl_col = h.index % 4;
        } else {
            st.sub_focus = h.index;
            // A region with a direction steps the value that way. The break then skips
            // activate_page, which would add a second step to the same click.
            if (click && h.dir) {
                const MenuTab* t = menu_page_items();
                if (t && h.index < t->count) adjust(&t->items[h.index], h.dir);
                break;
            }
        }
        if (click) activate_page();
        break;
    }
    case HIT_TAB:
        if (click) {
            // The index is wrapped to a real tab, and the focus goes into the page at its first
            // item. Hovering over a tab changes nothing.
            st.settings_tab = wrap(h.index, MENU_TABS);
            st.sub_focus = 0;
            st.pane = 1;
        }
        break;
    default:
        break;
    }
}

// Directions are handled before the repeat test, so holding one keeps moving. The rest act once
// per press; a held Enter would otherwise run through a setting's values and write the file each
// time.
void on_key(const SDL_KeyboardEvent& k) {
    switch (k.scancode) {
    case SDL_SCANCODE_A:
    case SDL_SCANCODE_LEFT: move(-1, 0); return;
    case SDL_SCANCODE_D:
    case SDL_SCANCODE_RIGHT: move(1, 0); return;
    case SDL_SCANCODE_S:
    case SDL_SCANCODE_DOWN: move(0, 1); return;
    case SDL_SCANCODE_W:
    case SDL_SCANCODE_UP: move(0, -1); return;
    default: break;
    }
    if (k.repeat) return;
    switch (k.scancode) {
    case SDL_SCANCODE_E:
    case SDL_SCANCODE_PAGEDOWN:
        // Works from the entry list too, as long as Settings is the focused entry.
        if (st.main_focus == ENTRY_SETTINGS) step_tab(1);
        break;
    case SDL_SCANCODE_Q:
    case SDL_SCANCODE_PAGEUP:
        if (st.main_focus == ENTRY_SETTINGS) step_tab(-1);
        break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER: confirm(); break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE: back(); break;
    default: break;
    }
}

// The directional pad is not handled here, since menu_update polls directions to give them a
// steady repeat. Back and Start leave from any depth, whereas East goes up one level.
void on_pad_button(int button) {
    switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH: confirm(); break;
    case SDL_GAMEPAD_BUTTON_EAST: back(); break;
    case SDL_GAMEPAD_BUTTON_BACK:
    case SDL_GAMEPAD_BUTTON_START: menu_close(); break;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
        if (st.main_focus == ENTRY_SETTINGS) step_tab(-1);
        break;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
        if (st.main_focus == ENTRY_SETTINGS) step_tab(1);
        break;
    default: break;
    }
}

// A result of 1 brings a captured code, 2 empties the slot, and anything else leaves the bindings
// alone. The column gives both device and slot: column 3 is the pad's slot 1.
void finish_capture(int result, int code) {
    const bool pad = st.ctl_col >= 2;
    const int slot = st.ctl_col & 1;
    const int row = st.ctl_row;
    if (row < 0 || row >= INPUT_ACTIONS) return;
    // The empty marks differ, -1 for the pad and 0 for a key, and menu_guard depends on the same
    // two values.
    if (result == 2) {
        if (pad)
            g_bind.pad[row][slot] = -1;
        else
            g_bind.key[row][slot] = 0;
    } else if (result == 1) {
        // A result of 0 or more is the action that lost this input to the new binding. The note
        // names it, since that action may now have no binding.
        const int from = bind_set(&g_bind, row, pad, slot, code);
        if (from >= 0) {
            char text[MENU_NOTE];
            std::snprintf(text, sizeof text, "Removed from \"%s\".", action_label(from));
            set_note(text);
        }
    } else {
        return;
    }
    // Needed after clearing and after setting, as either can take the menu's last binding. It
    // comes before the save so that a restored Esc is written too, and its note replaces the one
    // about the removed binding.
    menu_guard();
    call_save_controls();
}

}  // namespace

// Keeps the pointer and copies nothing, so the record must live as long as the menu is used. Null
// is allowed and leaves the menu without effects outside its own settings.
void menu_init(const MenuHost* host) { st.H = host; }

int menu_is_open(void) { return st.is_open; }

void menu_open(void) {
    open_common();
    all_entries();
    st.launcher_mode = 0;
    st.main_focus = ENTRY_RESUME;
}

// There is no game to save, restart or leave here, so the list holds three entries in an order of
// its own. launcher_mode also changes the wording of the HD pack help.
void menu_open_launcher(void) {
    open_common();
    st.launcher_mode = 1;
    st.vis[0] = ENTRY_SETTINGS;
    st.vis[1] = ENTRY_CONTROLS;
    st.vis[2] = ENTRY_RESUME;
    st.nvis = 3;
    st.main_focus = ENTRY_SETTINGS;
}

void menu_open_load(void) {
    open_common();
    all_entries();
    st.launcher_mode = 0;
    st.main_focus = ENTRY_LOAD;
    // Goes straight into the page with the first slot focused, skipping the entry list. Backing
    // out once then leads to the list, not out of the menu.
    st.pane = 1;
    st.slot_focus = 0;
}

// Ends whatever was going on: a waiting capture is cancelled, an open dialog is dropped without an
// answer, and the old hit regions are removed.
void menu_close(void) {
    st.is_open = 0;
    if (st.capturing) input_capture_cancel();
    st.capturing = 0;
    st.confirm_kind = -1;
    clear_hits();
    input_clear_pressed();
}

void menu_update(void) {
    if (!st.is_open) return;
    const uint64_t now = clock_now_ns();
    if (st.capturing) {
        int code = 0;
        const int r = input_capture_poll(&code);
        // Still waiting. Returning here keeps the pad from moving the focus while the player tries
        // inputs to bind.
        if (r == 0) return;
        st.capturing = 0;
        finish_capture(r, code);
        // Hands the direction held right now to the repeat state, so that a direction just
        // captured as a binding is taken as already held rather than as a fresh move.
        pad_repeat_hold(&rep, input_pad_direction(), now);
        st.held_dir = rep.held_dir;
        st.held_since = rep.held_since;
        st.last_repeat = rep.last_repeat;
        return;
    }
    const int d = pad_repeat_step(&rep, input_pad_direction(), now, pad_repeat_period_ns);
    // The repeat timing lives in rep. These copies let readers of menu_state see it, and do not
    // steer the repeat themselves.
    st.held_dir = rep.held_dir;
    st.held_since = rep.held_since;
    st.last_repeat = rep.last_repeat;
    move_dir(d);
}

void menu_event(const SDL_Event* e) {
    // During a capture the events are dropped here, because the pressed key is meant for
    // input_capture_poll. Otherwise binding Escape would also back out of the page.
    if (!e || !st.is_open || st.capturing) return;
    switch (e->type) {
    case SDL_EVENT_KEY_DOWN: on_key(e->key); break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: on_pad_button(e->gbutton.button); break;
    case SDL_EVENT_MOUSE_MOTION: {
        float vx = 0, vy = 0;
        ui_to_virtual(e->motion.x, e->motion.y, &vx, &vy);
        pointer(vx, vy, false);
        break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        if (e->button.button == SDL_BUTTON_RIGHT) {
            // A right click goes back one level wherever the pointer is, without looking for a
            // region under it.
            back();
            break;
        }
        if (e->button.button != SDL_BUTTON_LEFT) break;
        float vx = 0, vy = 0;
        ui_to_virtual(e->button.x, e->button.y, &vx, &vy);
        pointer(vx, vy, true);
        break;
    }
    case SDL_EVENT_MOUSE_WHEEL:
        // The wheel moves the focus inside a page only. It neither scrolls the entry list nor
        // reaches the page while a dialog is open.
        if (st.pane && st.confirm_kind < 0) {
            if (e->wheel.y > 0)
                move(0, -1);
            else if (e->wheel.y < 0)
                move(0, 1);
        }
        break;
    default: break;
    }
}

const MenuState* menu_state(void) { return &st; }
// Gives out the live state, not a copy. A caller that writes to it must keep the ranges itself,
// for example sub_focus within the current page.
MenuState* menu_state_rw(void) { return &st; }

// The upper bound is inclusive because index MENU_TABS is the Cheats page.
const MenuTab* menu_tab(int i) { return i >= 0 && i <= MENU_TABS ? &tabs[i] : nullptr; }

const MenuTab* menu_page_items(void) {
    // Null for entries whose page is not a list of items, so callers must test the result. The tab
    // is wrapped because the state can also be written from outside.
    if (st.main_focus == ENTRY_SETTINGS) return &tabs[wrap(st.settings_tab, MENU_TABS)];
    if (st.main_focus == ENTRY_CHEATS) return &tabs[MENU_TABS];
    return nullptr;
}

void menu_hit_add(float x, float y, float w, float h, int kind, int index, int dir) {
    // Regions beyond the limit are left out: still visible, but deaf to the mouse. Callers must
    // add them in drawing order, since hit_at takes the latest match as the one on top.
    if (st.nhits >= MENU_HITS) return;
    st.hits[st.nhits++] = HitRegion{x, y, w, h, kind, index, dir};
}

// At least one campaign is offered, even without a host, and at most ten. If the host reports 5
// and the stored choice is 7, the choice falls back to 0, the first campaign.
void menu_refresh_campaigns(void) {
    int n = st.H && st.H->menu_campaigns ? st.H->menu_campaigns() : 0;
    if (n <= 0) n = 1;
    if (n > 10) n = 10;
    tab_cheats_items[cheat_campaign_item].count = n;
    if (g_cheat[4] >= n || g_cheat[4] < 0) g_cheat[4] = 0;
}

namespace {

// With no settings folder nothing is kept: the help of an item that keeps,
// copies or reads something there says so instead. Null for other items.
const char* no_folder_help(const MenuItem* it) {
    // A row identifies its item by the address of either its action or its value; the other
    // pointer is null. Labels play no part, so they can be reworded freely.
    struct Row {
        void (*action)(void);
        const int32_t* value;
        const char* text;
    };
    static const Row rows[] = {
        {do_make_hd_pack, nullptr,
         "There is no settings folder to hold an HD pack or its graphics: no pack can be built."},
        {do_open_settings_folder, nullptr,
         "There is no settings folder: settings, controls, save states and your ROM copy are not kept."},
        {do_add_amiga_disks, nullptr,
         "There is no settings folder to copy Amiga disk images (.adf) into: no disks can be added."},
        {nullptr, &g_difficulty,
         "This game's difficulty; with no settings folder it is not kept. Remastered: full speed, but bullets hurt "
         "less and a crossfire can only take so much armour a second. Recruit: gentler still. Original: damage as "
         "on the Genesis."},
        {nullptr, &g_set.hd_dump,
         "For HD pack makers. There is no settings folder to hold the hd_dump folder: no graphic is saved."},
        {nullptr, &g_set.autosave,
         "Saves when a mission starts and when an objective is completed. There is no settings folder: nothing is "
         "saved."},
        {nullptr, &g_set.custom_music,
         "Your own .ogg or .wav files in the music folder of the settings folder replace the songs they're named "
         "after. There is no settings folder, so there are none."},
    };
    // The null tests are essential. An action item has a null value and a choice has a null
    // action, so comparing bare pointers would match the first row with a null in the same place.
    for (const Row& r : rows)
        if ((r.action && it->action == r.action) || (r.value && it->value == r.value)) return r.text;
    return nullptr;
}

}  // namespace

// The missing folder is dealt with first, as it overrides what the tools could do. Text built here
// sits in a static buffer, so a returned pointer is good only until the next call.
const char* menu_item_help(const MenuItem* it) {
    if (!it) return "";
    const MenuHost* H = st.H;
    if (H && H->progress_kept && H->progress_kept() == PROGRESS_NOWHERE)
        if (const char* t = no_folder_help(it)) return t;
    // A host that cannot say which tools exist is taken to have just the simplest upscaler.
    const int tools = H && H->hd_tools ? H->hd_tools() : MENU_HD_SCALE2X;
    // Rebuilt on each call; the menu draws one help text a frame.
    static char text[320];
    if (it->value == &g_set.hd_style) {
        if (tools == MENU_HD_AI)
            return "How Build HD Pack upscales. AI runs the AI upscaler in the ai folder next to the game, which "
                   "can run on this machine.";
        if (tools == MENU_HD_XBRZ)
            return "How Build HD Pack upscales. AI needs the AI upscaler in the ai folder next to the game (the one "
                   "that comes with it needs Node.js), which cannot run on this machine: Build HD Pack uses xBRZ.";
        return "How Build HD Pack upscales. This machine has no pack builder (tilesmith) next to the game: Build "
               "HD Pack uses the simple Scale2x upscaler whatever the style.";
    }
    if (it->action == do_make_hd_pack) {
        // Names what would really run, not what is set. With style 1 but no working AI tool it
        // says xBRZ, and without a pack builder it says Scale2x for either style.
        const char* how = tools == MENU_HD_SCALE2X                        ? "Scale2x (no pack builder next to the game)"
                          : g_set.hd_style == 1 && tools == MENU_HD_AI ? "the AI upscaler"
                                                                       : "xBRZ";
        const char* name = H && H->hd_pack_game ? H->hd_pack_game() : nullptr;
        // With no game to name, the item's general help is used.
        if (!name) return it->help;
        if (st.launcher_mode)
            std::snprintf(text, sizeof text,
                          "Builds %s's pack (the game last chosen on the cards): extracts every graphic (a few "
                          "minutes), upscales them 4x with %s, then back to the game picker.",
                          name, how);
        else
            std::snprintf(text, sizeof text,
                          "Extracts every graphic of %s (a few minutes; the game restarts), upscales them 4x with "
                          "%s and loads the pack.",
                          name, how);
        return text;
    }
    return it->help ? it->help : "";
}

const char* menu_dialog_text(int kind) {
    const MenuHost* H = st.H;
    // Leaving a game in flight writes its resume state; Continue offers it.
    // Without a settings folder no state was ever written, nor will be.
    // Nor in a folder that takes no new file: the resume state written on
    // leaving would fail, and Continue would offer an older one.
    const int kept = H && H->progress_kept ? H->progress_kept() : PROGRESS_LOST;
    if (kept == PROGRESS_NOWHERE) return "There is no settings folder: where you are is not kept.";
    if (const char* why = H && H->folder_refusal ? H->folder_refusal() : nullptr) {
        static char text[MENU_NOTE];
        // The buffer is reused by later calls. open_dialog copies the text right away, so an open
        // dialog is not affected.
        std::snprintf(text, sizeof text, "%s: where you are is not kept.", why);
        return text;
    }
    // Restart is left out on purpose of this promise: even where progress is kept, it falls
    // through to the warning below.
    if ((kind == ENTRY_QUIT || kind == ENTRY_SWITCH) && kept == PROGRESS_KEPT)
        return "Where you are is kept: Continue picks it up next time.";
    return "Progress since your last save state will be lost.";
}

const char* menu_note_now(void) {
    // An expired note is not erased, just no longer returned. One set at 10 s shows until just
    // before 13 s, and the text stays in st.note until the next set_note.
    if (!st.note[0] || clock_now_ns() >= st.note_until) return nullptr;
    return st.note;
}
