"""The window's layout and colours as the end-to-end tests of every system
see them: places in the client area, whose top-left corner is the drawing
area's, at the design's 96 dots per inch."""

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
SILVER = (0xC0, 0xC0, 0xC0)

CLIENT = (700, 544)
DRAWING_AREA = (512, 526)
# The control panel stands right of the drawing area, the status line below both.
PANEL_LEFT = DRAWING_AREA[0]
STATUS_TOP = DRAWING_AREA[1]


def centre(left, top, width, height):
    """The centre in the client area of a control whose box is given in the panel."""
    return (PANEL_LEFT + left + width // 2, top + height // 2)


START = centre(22, 14, 44, 26)
CLEAR = centre(113, 14, 40, 26)
ABOUT = centre(96, 336, 75, 25)
BACKGROUND_COLOUR = centre(40, 376, 97, 25)
# Exit stands in the frame at the panel's foot, at 2, 459.
EXIT = centre(2 + 56, 459 + 23, 75, 26)

# The status line's panels, (left, top, right, bottom): the parameters, the
# zoom, the point and the formula's label; the last stops short of the size grip.
PARAMETERS, ZOOM, POINT, FORMULA = ((left, STATUS_TOP, right, CLIENT[1])
                                    for left, right in ((0, 150), (150, 300), (300, 450), (450, 680)))
