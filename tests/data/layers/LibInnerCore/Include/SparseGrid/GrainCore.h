#pragma once
// A grain core, which only the grid folders may include.
