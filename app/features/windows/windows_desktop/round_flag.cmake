# Wraps one flag picture (SOURCE) in an SVG of the same 4:3 box whose corners are rounded with
# the on-screen radius (3 of 24 units), written to OUTPUT: the rendered pictures are transparent
# outside the rounded box, which a clipping rectangle on screen cannot do.
file(READ "${SOURCE}" flag)
string(REGEX REPLACE "<\\?xml[^>]*\\?>" "" flag "${flag}")
file(WRITE "${OUTPUT}"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\" viewBox=\"0 0 640 480\">"
    "<clipPath id=\"vamu-round\"><rect width=\"640\" height=\"480\" rx=\"80\"/></clipPath>"
    "<g clip-path=\"url(#vamu-round)\">${flag}</g></svg>\n")
