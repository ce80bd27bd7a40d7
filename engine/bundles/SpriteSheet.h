// SpriteSheet: the XML description of named frames in one picture:
//   <TextureAtlas><sprite name="a" x="0" y="0" width="10" height="20"/>...</TextureAtlas>
// Every child element of the root is a frame, whatever its name; other nodes are
// passed over. Coordinates count from the picture's top-left corner, y down. The
// text comes from content: no DTD is processed, only the predefined entities
// expand, and nothing outside the text is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo::engine {

struct SheetFrame {
    std::string name;  // as written
    double x = 0, y = 0, width = 0, height = 0;
};

// Frames in document order. False, with the reason, when the text does not parse,
// its root is not TextureAtlas, or a frame lacks one of the four numbers.
bool ParseSpriteSheet(std::string_view xml, std::vector<SheetFrame>& frames, std::string& reason);

}  // namespace lumo::engine
