// What help mode shows for which control: one row per text of the help text
// file (section, key), with the window and the controls whose click shows it.
// Controls are named by their objectName within their window; the help
// window turns the names into the objects once, when the windows exist, and
// then finds a clicked object by identity. This header is free of Qt so that
// the core's tests can check the help text file that ships against the same
// rows the program reads.
#pragma once

#include <array>
#include <string_view>

namespace vorlune {

struct THelpTopic {
    std::string_view Section;
    std::string_view Key;
    // objectName of the window that holds the controls
    std::string_view Window;
    // objectNames of the controls in that window; unused places are empty
    std::array<std::string_view, 3> Controls;
};

// The main window's pop-up items show the texts of their main-menu twins: a
// user who clicks "ズームイン" in the pop-up menu asks about zooming in.
// The rows of "HelpIntroDlg" have no controls: the introduction shows them
// one after the other, in this order, each time it is shown.
inline constexpr THelpTopic kHelpTopics[] = {
    {"Help", "HelpMode", "FormMain", {"miHelpMode", "PanelClient"}},
    {"Help", "Intro1", "HelpIntroDlg", {}},
    {"Help", "Intro2", "HelpIntroDlg", {}},
    {"Help", "Intro3", "HelpIntroDlg", {}},

    {"MainForm", "MapEntire", "FormMain", {"ImageEntire", "LabelEntire"}},
    {"MainForm", "MapWide", "FormMain", {"ImageWide", "LabelWide"}},
    {"MainForm", "MapCurrent", "FormMain", {"ImageCurrent", "LabelCurrent"}},
    {"MainForm", "LabelTitle", "FormMain", {"LabelTitle"}},
    {"MainForm", "LabelNestLevel", "FormMain", {"LabelNestLevel"}},
    {"MainForm", "LabelMaxIter", "FormMain", {"LabelMaxIter"}},
    {"MainForm", "LabelR1", "FormMain", {"LabelR1"}},
    {"MainForm", "LabelI1", "FormMain", {"LabelI1"}},
    {"MainForm", "LabelR2", "FormMain", {"LabelR2"}},
    {"MainForm", "LabelI2", "FormMain", {"LabelI2"}},
    {"MainForm", "LabelSpan", "FormMain", {"LabelSpan"}},
    {"MainForm", "LabelMag", "FormMain", {"LabelMag"}},
    {"MainForm", "LabelStatus", "FormMain", {"LabelStatus", "PanelStatusBar"}},
    {"MainForm", "miFileUpdateMapFile", "FormMain", {"miFileUpdateMapFile", "SpeedButtonUpdateMapFile"}},
    {"MainForm", "miZoomNewZoomBox", "FormMain", {"miZoomNewZoomBox", "SpeedButtonNewZoomBox", "piNewZoomBox"}},
    {"MainForm",
     "miZoomDisplayZoomBox",
     "FormMain",
     {"miZoomDisplayZoomBox", "SpeedButtonDisplayZoomBox", "piDisplayZoomBox"}},
    {"MainForm", "miZoomIn", "FormMain", {"miZoomIn", "SpeedButtonZoomIn", "piZoomIn"}},
    {"MainForm", "miZoomOut", "FormMain", {"miZoomOut", "SpeedButtonZoomOut", "piZoomOut"}},
    {"MainForm", "miZoomJumpToEntire", "FormMain", {"miZoomJumpToEntire", "SpeedButtonJumpToEntire", "piJumptoEntire"}},
    {"MainForm", "miZoomAbort", "FormMain", {"miZoomAbort", "SpeedButtonAbort", "piAbort"}},
    {"MainForm", "miEditTitle", "FormMain", {"miEditTitle", "SpeedButtonEditTitle"}},
    {"MainForm", "miEditChangeMaxIteration", "FormMain", {"miEditChangeMaxIteration", "SpeedButtonChangeMaxIteration"}},
    {"MainForm", "miEditDeleteZoomBox", "FormMain", {"miEditDeleteZoomBox", "SpeedButtonDeleteZoomBox"}},
    // also shown by the palette editor each time help mode shows it
    {"MainForm", "miEditPalette", "FormMain", {"miEditPalette", "SpeedButtonEditPalette"}},
    {"MainForm", "miEditCopyToClipboard", "FormMain", {"miEditCopyToClipboard", "SpeedButtonCopyToClipboard"}},
    {"MainForm", "miOptionDisplayMapWindow", "FormMain", {"miOptionDisplayMapWindow", "SpeedButtonDisplayMapWindow"}},
    {"MainForm", "miOptionDisplay3DWindow", "FormMain", {"miOptionDisplay3DWindow", "SpeedButtonDisplay3DWindow"}},
    {"MainForm", "miOptionUseImageFiles", "FormMain", {"miOptionUseImageFiles"}},
    {"MainForm", "miOptionSelectFont", "FormMain", {"miOptionSelectFont"}},
    {"MainForm", "miHelpAbout", "FormMain", {"miHelpAbout"}},

    {"View3D", "Image3D", "View3DDlg", {"Image3D"}},
    {"View3D", "SpeedButtonRotL", "View3DDlg", {"SpeedButtonRotL"}},
    {"View3D", "SpeedButtonRotU", "View3DDlg", {"SpeedButtonRotU"}},
    {"View3D", "SpeedButtonRotD", "View3DDlg", {"SpeedButtonRotD"}},
    {"View3D", "SpeedButtonRotR", "View3DDlg", {"SpeedButtonRotR"}},
    {"View3D", "SpeedButtonDepthU", "View3DDlg", {"SpeedButtonDepthU"}},
    {"View3D", "SpeedButtonDepthD", "View3DDlg", {"SpeedButtonDepthD"}},

    {"Tree", "TreeView", "ZoomPrmDlg", {"TreeView"}},

    {"EditPalette", "SpeedButtonL", "EditPaletteDlg", {"SpeedButtonL"}},
    {"EditPalette", "SpeedButtonS1L", "EditPaletteDlg", {"SpeedButtonS1L"}},
    {"EditPalette", "SpeedButtonS1U", "EditPaletteDlg", {"SpeedButtonS1U"}},
    {"EditPalette", "SpeedButtonU", "EditPaletteDlg", {"SpeedButtonU"}},
    {"EditPalette", "ImagePalette", "EditPaletteDlg", {"ImagePalette"}},
    {"EditPalette", "ImageColorSample", "EditPaletteDlg", {"ImageColorSample"}},
    {"EditPalette", "TrackBarSeparator1", "EditPaletteDlg", {"TrackBarSeparator1"}},
};

}  // namespace vorlune
