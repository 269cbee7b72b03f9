#pragma once

// The ten grid columns of a setting on the list frame: configuration strings and value lists
// (host dictionaries, or fixed codes and texts), in grid order.

class TBaseListFrame;

void declareSettingColumns(TBaseListFrame &frame);
