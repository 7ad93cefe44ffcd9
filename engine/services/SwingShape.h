#pragma once

// The swing delay in beats of a pattern step at the given position: a triangle over
// each half beat, 0 on the eighths and largest a quarter beat in.
float swingShape(float position);
