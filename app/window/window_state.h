// What the user has chosen in the window, apart from the widgets that show it.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/window/observed_value.h"
#include "icon/icon_types.h"
#include "icon/size_sets.h"

// A picture the user drew for one size of the icon, to be used there instead of the resampled
// one.
struct HandDrawnChoice {
    veskaro::IconSize size;
    QString picture;  // its full path, as the system writes paths
    friend bool operator==(const HandDrawnChoice&, const HandDrawnChoice&) = default;
};

// The icon the preview shows: its sizes in the file's order and its PNG streams, the very ones
// written; none while the preview is empty.
struct ShownIcon {
    std::vector<veskaro::IconSize> sizes;
    std::vector<veskaro::Bytes> icon_data_pieces;
    friend bool operator==(const ShownIcon&, const ShownIcon&) = default;
};

// The window's state: the window's model (WindowModel) alone writes it, the view shows every
// change at once. Read and written on the UI thread only; a job works on copies taken when it
// starts.
struct WindowState {
    // The chosen picture's full path, as the system writes paths; empty until one is chosen, and
    // while several are.
    TextVariable png_path;
    // The pictures of a set, each made into an icon of its own name, as the system writes paths;
    // empty while one picture (or none) is chosen.
    ObservedValue<QStringList> set_pictures;
    // The icon file's name as typed, without ".ico".
    TextVariable output_name{texts::initial_output_name};
    // The name of the chosen set of sizes (veskaro::size_sets()).
    ObservedValue<std::string> size_set{"standard"};
    // Pictures that are not square are centred on a transparent square instead of stretched.
    ObservedValue<bool> pad_to_square{false};
    // The icon file stores its entries in Windows' own layout (IconLayout::classic).
    ObservedValue<bool> classic_layout{false};
    // The chosen picture is an icon file, whose entries at the icon's sizes a job keeps unless
    // `resample_all` says to remake every size from its largest entry.
    ObservedValue<bool> picture_is_icon{false};
    ObservedValue<bool> resample_all{false};
    // The sizes the icon just made kept from the icon it was made from, shown as pictures drawn
    // for their sizes; empty once anything else is shown.
    ObservedValue<std::vector<veskaro::IconSize>> kept_sizes;
    // Pictures drawn for sizes, at most one per size, kept when the set of sizes changes; a job
    // uses those whose sizes it makes.
    ObservedValue<std::vector<HandDrawnChoice>> hand_drawn;
    // The icon of the last job, while the pictures it was made from are still the chosen ones.
    ObservedValue<ShownIcon> icon;
    // The whole path the icon will be written to, as the system writes paths; for a set, with
    // the words that stand for each picture's name.
    TextVariable output_path_shown;
    // The status bar's text.
    TextVariable status_text{texts::ready};
};

// The sizes of the chosen set.
inline std::span<const veskaro::IconSize> chosen_sizes(const WindowState& state) {
    const std::optional<veskaro::SizeSet> set = veskaro::size_set_named(state.size_set.get());
    return set ? set->sizes : std::span<const veskaro::IconSize>(veskaro::ICON_SIZES);
}
