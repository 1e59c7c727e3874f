// SDL's audio calls these from its inline scripts, which the linker does not
// see; naming them here keeps them in the page's script.
mergeInto(LibraryManager.library, {
  dw_sdl_audio_needs__deps: ['$autoResumeAudioContext', '$dynCall'],
  dw_sdl_audio_needs: function() {},

  // The picture straight from the game's memory: the browser makes its one
  // copy. The view is made again when memory grows or the pixels move.
  dw_put_picture: function(pixels, width, height) {
    var put = Module.dwPut;
    if (!put || put.pixels !== pixels || put.image.data.buffer !== HEAPU8.buffer) {
      put = Module.dwPut = {
        pixels: pixels,
        image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height),
        context: Module.canvas.getContext('2d'),
      };
    }
    put.context.putImageData(put.image, 0, 0);
  },
});
