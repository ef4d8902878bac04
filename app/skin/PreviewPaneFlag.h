// 1 while the result browser's right-hand pane shows the preview, 0 while it
// shows the list or icon view. The browser writes it; skinned pages read it to
// pick their footer picture.
#pragma once

#include <atomic>

extern std::atomic<int> PreviewPaneShown;
