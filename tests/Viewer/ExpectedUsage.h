/*
 * Holds the usage texts the viewer is expected to print, as constants that tests can compare with
 * captured output. The text for the error stream comes in two pieces, joined into one string,
 * while the text for the output stream stands alone. All are raw string literals, so each blank,
 * line break and spelling inside them is part of the expected value. An editor that strips blanks
 * at line ends would change them, for example after "July 17th 2013". Being inline, the constants
 * can be included from several source files without clashing at link time.
 */
#ifndef QUARNO_EXPECTEDUSAGE_H
#define QUARNO_EXPECTEDUSAGE_H

#include <string>

namespace quarno_test {

// The usage text, word for word as users know it.
inline const char* const kFixedUsageOnErrorStream = R"USAGE(
QuarnoViewer Version 2.2 July 17th 2013 

     [pathfile] (mandatory) Absolute path file. Path must be the last command(e.g. /home/user/QuarnoBinaryTable.bin)

 --out  [filename]   (optional) Change default file name and or directory 

 --cycle [filename]   (optional) Will produce a sequence of images reading data of azimuth elevation and zooming from the file given with this parameter. This option will prevent the production of default images and the camera position and zoom factor of the line command will be ignored. The file for cycle must contain three ascii values for each row. In the followin the main parameters are listed. Please refer to the user guide for a complete description.

 --cycleoffset [value] (optional). Is the value for the progressive number of files produced with the cycle option. Default value is 0.

 -x    [field] (optional) Select x field to load  (-x x)

 -y    [field]   (optional) Select y field to load  (-y y)

 -z    [field]  (optional) Select z field to load  (-z z)

 --vector    (optional) Mandatory if you want create a vector (--vector)

 --vx    [field] (optional) Select x field to load for create a vector 

 --vy    [field]   (optional) Select y field to load  for create a vector 

 --vz    [field]  (optional) Select z field to load for create a vector 

 --nodefault     (optional)  If the user want only one default image or an image where the user select the camera position and/or the zoom

 --stereo (optional) May assume RedBlue or CrystalEyes or Anaglyph. Produce stereoscopic images

 --anaglyphsat (optional).  Anaglyph color saturation from 0.0 to 1.0: 0.0 means that no color from the original object is maintained, 1.0 means all of the color is maintained. The default value is 0.65. Too much saturation can produce uncomfortable 3D viewing

 --anaglyphmask (optional). These two numbers are bits mask that control which color channels of the original stereo images are used to produce the final anaglyph image. The first value is the color mask for the left view, the second the mask for the right view. If a bit in the mask is on for a particular color for a view, that color is passed on to the final view; if it is not set, that channel for that view is ignored. The bits are arranged as r, g, and b, so r = 4, g = 2, and b = 1. By default, the first value (the left view) is set to 4, and the second value is set to 3

 --color (optional) Mandatory if you want use color table 

 --colorscalar  [field]  (optional) Select lut field

 --colortable  [name]  (optional) Select the table that want for color the glyphs

 --logscale  (optional) use this command if you want logaritmic scale. If the field selected for looktable have value that are <=0 this option will be ignored

 --camazim   [double]  (optional)Rotate the camera about the view up vector centered at the focal point. Note that the view up vector is not necessarily perpendicular to the direction of projection.

 --camelev   [double]   (optional) Rotate the camera about the cross product of the direction of projection and the view up vector centered on the focal point.

 --zoom   [value] (optional) In perspective mode, decrease the view angle by the specified factor. In parallel mode, decrease the parallel scale by the specified factor. A value greater than 1 is a zoom-in, a value less than 1 is a zoom-out

 --glyphs   [name]  (optional) Visualize pixel,sphere,cone,cylender or cube if the numer of point are less than 1000 (--glyphs pixel)

 --scaleglyphs     (optional)  Enables the geometrical form to be scaled with a scalar field.

 --radius  [value}  (optional) Select radius size

 --height [value]  (optional) Select height size

 --radiusscalar  [field]  (optional) It is used with scaleglyps and don't work with pixel. Is used to scale the radiusscalar of the glyphs

 --heightscalar  [field]  (optional) It is used with scaleglyps and don't work with pixel and sphere. Is used to scale the heightscalar of the glyphs

 --opacity   [value]   (optional) This option changes the opacity factor. The default value is 0.66

 --scale     (optional) Select normalization

 --volume  (optional) To visualize volume and have header file with cell size and computational size 

 --vrendering   (optional) To visualize volume rendering you must select this command with --volume and --vrenderingfield 

 --vrenderingfield [field]   (optional) To visualize volume rendering you must select this command with --volume and --vrendering (--volume --vrendering --vrenderingfield scalar0)

--shadow (optional) Enables shadow view in the rendering view. 

 --slice   (optional) If you want visualize orthoslice you must select this command with --volume --sliceplane and --vslicefield 

 --slicefield [field]   (optional) If you want visualize orthoslice you must select this command with --volume --sliceplane and --slice  (--volume --slice --sllice plane x --slicefield scalar0)

 --sliceplane [plane]   (optional) If you want visualize orthoslice you must select this command with --volume --slicefield and --slice.You shold select x y or z  (--volume --slice --sllice plane y --slicefield scalar0)

 --sliceposition [position]   (optional) If you want visualize orthoslice you must select this command with --volume --slicefield --sliceplane and --slice.If you don't select slice position defoult value is zero.This number can have value between zero and computational size value.  (--volume --slice --sliceplane z --slicefield scalar0 --sliceposition 5 )

 --isosurface   (optional) If you want visualize isosurface you must select this command with --volume --isosurface and --isosurfacefield 

 --isosurfacefield [field]   (optional) If you want visualize isosurface you must select this command with --volume  --isosurface and --isosurfacefield  (--volume --isosurface --isosurfacefield scalar0 --isosurfacevalue 0.8 )

 --isosurfacevalue [field]   (optional) If you want visualize isosurface you must select this command with --volume  --isosurface --isosurfacevalue and --isosurfacefield  

)USAGE";

// The later options, after the text above.
inline const char* const kLaterUsageOnErrorStream = R"USAGE( --kaleiro [filename]  (optional) Render the points with the kaleiro ray-tracer instead of the glyphs; the file holds its keys (infile is not needed: the viewer hands over its table). kaleiro --help names the keys a first image needs and the file that lists them all

 --showlut  (optional) Show the colour table as a bar beside the image; with --kaleiro the ray-tracer draws its own bar

 --colortable names: default default_step efield glow gray min_max physics_contour pure_red pure_green pure_blue run1 run2 sar temperature tensteps volren_glow volren_green volren_rgb volren_twolevel all_yellow all_cyane all_violet all_white all_black all_red all_green all_blu or the name of a palette file

)USAGE";

// The first piece is turned into a std::string because two char pointers cannot be added. Nothing
// is put between the pieces: the first ends with an empty line and the second starts directly with
// " --kaleiro", so exactly one empty line separates --isosurfacevalue from --kaleiro. An edit at
// either edge must keep that. The first piece also opens with a line break, since its text starts
// on the line after the opening delimiter, so the whole string begins with an empty line. Both
// pointers are compile-time constants and are therefore ready whenever this string is built.
inline const std::string kUsageOnErrorStream =
    std::string(kFixedUsageOnErrorStream) + kLaterUsageOnErrorStream;

// This text is not part of the error stream's string, so a test that captures both streams has to
// compare them separately. It starts right at the opening delimiter and so, unlike the first error
// text, has no empty line in front; it does end with one. The constant is a plain char pointer:
// compared with a std::string it is matched by content, but == between two char pointers would
// compare addresses. At least one side of such a comparison must therefore be a std::string.
inline const char* const kUsageOnOutputStream = R"USAGE(--history (optional) create an XML file which contains the history of operations performed (default create hist.xml file)

--historyfile [filename]   (optional) Change default history file name  and or directory 

)USAGE";

} // namespace quarno_test

#endif
