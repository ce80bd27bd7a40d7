-- The puzzle sub-app: put the pieces back in their places.
local Puzzle = {}

function Puzzle.Title()
  return "Finish the puzzle"
end

return Puzzle
