// Registration of each common-control class; InitCommonControlsEx calls these.
#pragma once

namespace korvelin::comctl {

bool RegisterProgressBar();
bool RegisterUpDown();
bool RegisterTrackbar();
bool RegisterTabControl();
bool RegisterToolTip();
bool RegisterHeader();
bool RegisterListView();
bool RegisterTreeView();

}  // namespace korvelin::comctl
