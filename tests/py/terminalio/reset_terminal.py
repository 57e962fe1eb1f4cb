# supervisor.reset_terminal lays the console's terminal out again for a display of the size given: the cells
# that fit at the scale (2 when more than 120 columns fit), the scroll area right- and bottom-aligned below the
# status row, the status bar right-aligned beside the 12-pixel logo; a size whose tiles do not fit in RAM
# leaves the terminal stopped with empty grids. The figures are worked out by hand from those rules.
import displayio
import supervisor

splash = displayio.ONDREL_TERMINAL


def shape():
    sa, logo, sb = splash[0], splash[1], splash[2]
    return (sa.width, sa.height, sa.x, sa.y, sb.width, sb.x, sb.y, splash.scale, logo.x, logo.y)


for size in ((100, 50), (1000, 100), (0, 0), (-1, 70000), (240, 240)):
    supervisor.reset_terminal(*size)
    print(size, shape())
