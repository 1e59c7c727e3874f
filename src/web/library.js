// SDL's audio calls these from its inline scripts, which the linker does not
// see; naming them here keeps them in the page's script.
mergeInto(LibraryManager.library, {
  dw_sdl_audio_needs__deps: ['$autoResumeAudioContext', '$dynCall'],
  dw_sdl_audio_needs: function() {},

  // The picture straight from the game's memory, to the page's painter
  // (page.js), which copies it once on its way to the screen.
  dw_put_picture: function(pixels, width, height) {
    Module.dwPutPicture(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
  },
});
