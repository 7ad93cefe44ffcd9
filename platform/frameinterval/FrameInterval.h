#pragma once

// The scene graph's frame interval: a stand-in for the device's Qt Quick call of the same
// name, which stock Qt lacks. It records the interval in milliseconds (-1: no limit) for the
// render loop and tests to read; any thread.
void qsgSetFrameInterval(int milliseconds);
int qsgFrameInterval();
